#pragma once
// The site dialog's Test Connection button, wired to a real FTP connection test.
#include "publish/upload.h"

namespace qg {

class SiteDialog;

void installConnectionTest(SiteDialog &dialog, const FtpOptions &options);

} // namespace qg
