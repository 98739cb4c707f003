#pragma once
// A seam for tests: the import and export workers call this first, on their own thread, when it
// is set, so a test can hold the work while it watches the window stay responsive.
#include <functional>

namespace qg {

extern std::function<void()> beforeBackgroundWork;

} // namespace qg
