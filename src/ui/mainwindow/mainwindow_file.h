#pragma once
// Helpers of the project file commands that other window files share.
#include <QString>

namespace qg {

// The file exists and its permission bits give whoever owns it (or, for another user's file,
// the group and others) no write access. Checked on the bits, not with access(), so a file
// marked read-only counts as such even for root.
bool isReadOnlyFile(const QString &path);

} // namespace qg
