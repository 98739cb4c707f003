#pragma once
// The site dialog's Test Connection button, wired to a real FTP connection test.
#include "publish/upload.h"

namespace qg {

class TFrmAddSite;

void InstallConnectionTest(TFrmAddSite &dialog, const TFtpOptions &options);

} // namespace qg
