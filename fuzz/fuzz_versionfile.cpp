// The update check's version information file from outside bytes: read, then every decision
// and display form made from what it gives.
#include "app/update.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const qg::TVersionInfo info = qg::ParseVersionFile(bytes);
    const QString program = QStringLiteral("2.1.3.0");

    for (const QString &v : {info.CurrentVersion, info.BetaVer, info.BetaVer.left(7), info.DownloadURL}) {
        const auto n = qg::VersionNumber(v);
        if (n && *n < 0)
            std::abort();
        const QString shown = qg::GetDisplayVersion(v, true);
        // Only a four-part version has a display form, and a four-part version is a number.
        if (!shown.isEmpty() && (v.count(QLatin1Char('.')) != 3 || !n))
            std::abort();
    }

    const qg::TUpdateDecision user = qg::DecideUpdate(info, program, false);
    const qg::TUpdateDecision automatic = qg::DecideUpdate(info, program, true);
    // At start only a newer version is ever shown, and it is shown in both cases.
    if (automatic.Message != qg::TUpdateMessage::None && automatic.Message != qg::TUpdateMessage::NewVersion)
        std::abort();
    if ((user.Message == qg::TUpdateMessage::NewVersion) != (automatic.Message == qg::TUpdateMessage::NewVersion))
        std::abort();
    if (!user.Footer.isEmpty() && user.Message != qg::TUpdateMessage::UpToDate)
        std::abort();
    (void)qg::BetaFooter(info.BetaVer, program);
    return 0;
}
