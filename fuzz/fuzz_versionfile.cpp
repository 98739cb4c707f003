// The update check's version information file from outside bytes: read, then every decision
// and display form made from what it gives.
#include "app/update.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const qg::VersionInfo info = qg::parseVersionFile(bytes);
    const QString program = QStringLiteral("2.1.3.0");

    for (const QString &v : {info.currentVersion, info.betaVer, info.betaVer.left(7), info.downloadUrl}) {
        const auto n = qg::versionParts(v);
        if (n && std::any_of(n->begin(), n->end(), [](qint64 part) { return part < 0; }))
            std::abort();
        const QString shown = qg::getDisplayVersion(v, true);
        // Only a four-part version has a display form, and a four-part version is a number.
        if (!shown.isEmpty() && (v.count(QLatin1Char('.')) != 3 || !n))
            std::abort();
    }

    const qg::UpdateDecision user = qg::decideUpdate(info, program, false);
    const qg::UpdateDecision automatic = qg::decideUpdate(info, program, true);
    // At start only a newer version is ever shown, and it is shown in both cases.
    if (automatic.message != qg::UpdateMessage::None && automatic.message != qg::UpdateMessage::NewVersion)
        std::abort();
    if ((user.message == qg::UpdateMessage::NewVersion) != (automatic.message == qg::UpdateMessage::NewVersion))
        std::abort();
    if (!user.footer.isEmpty() && user.message != qg::UpdateMessage::UpToDate)
        std::abort();
    (void)qg::betaFooter(info.betaVer, program);
    return 0;
}
