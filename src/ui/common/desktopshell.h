#pragma once
// Opening addresses (web, mail, files) with the desktop's handler, behind one seam so tests
// can see what would be opened without starting a browser.
#include <QString>
#include <functional>

class QObject;

namespace qg {

// Hands target to the desktop's URL handler: a text with a scheme ("https:", "mailto:")
// as it is, anything else as the user would type it in a browser (a path becomes a file
// address, "www.x.org" a web address). Nothing is run through a shell. The result is
// not checked.
void shellOpen(const QString &target);

// As shellOpen, but tells the caller when the desktop could not open target: failed runs on
// the event loop with the reason, unless context is gone by then. A desktop without any
// handler otherwise fails silently (xdg-open only writes to the terminal).
void openAddress(const QString &target, QObject *context, std::function<void(const QString &reason)> failed);

// Tests: while set, shellOpen calls this with the target instead of opening it.
void setShellOpenHandler(std::function<void(const QString &target)> handler);

} // namespace qg
