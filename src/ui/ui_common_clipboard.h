#pragma once
// Putting text on the clipboard, optionally as a secret that leaves it again after a while.
#include <QString>

namespace qg {

// Plain text on the clipboard. With clearAfterSeconds > 0 the text is marked as a secret for
// clipboard managers and removed after that many seconds unless something else was copied since.
void CopyToClipboard(const QString &text, int clearAfterSeconds = 0);

} // namespace qg
