#pragma once
// The site dialog's Test Connection button, wired to a real FTP connection test.
#include "publish/upload.h"

#include <functional>

namespace qg {

class SiteDialog;

// The client's status texts go to showStatus while the test runs (the window's status line).
using StatusFn = std::function<void(const QString &)>;
void installConnectionTest(SiteDialog &dialog, const FtpOptions &options, StatusFn showStatus = {});

} // namespace qg
