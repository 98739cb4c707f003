#pragma once
// Putting text on the clipboard, optionally as a secret that leaves it again after a while.
#include <QString>

namespace qg {

// The MIME entry that asks clipboard managers (Klipper and those that follow it) not to keep
// the text in their history.
inline constexpr char kPasswordManagerHintFormat[] = "x-kde-passwordManagerHint";

// Plain text on the clipboard. A secret is marked for clipboard managers; with
// clearAfterSeconds > 0 it is also removed after that many seconds unless something else was
// copied since.
void copyToClipboard(const QString &text, int clearAfterSeconds = 0, bool secret = false);

// How many secrets still wait for their clearing time; a test waits for 0 to know the clearing
// has looked at the clipboard.
int pendingClipboardClears();

} // namespace qg
