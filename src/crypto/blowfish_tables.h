#pragma once
// The Blowfish initial P-array and S-boxes.
#include <cstdint>

namespace qg::blowfish {

extern const uint32_t kInitP[18];
extern const uint32_t kInitS[4][256];

} // namespace qg::blowfish
