#include "ui/connectiontest.h"
#include "ui/frmaddsite.h"

namespace qg {

void InstallConnectionTest(TFrmAddSite &dialog, const TFtpOptions &options)
{
    Q_UNUSED(dialog);
    Q_UNUSED(options);
}

} // namespace qg
