// The whole load of a project file from outside bytes: the archive (directory, local header,
// decryption, inflate, CRC-32) and the inner stream (header, chunks, records). The same bytes
// also go straight to the inner-stream reader, which a mutated archive rarely reaches past
// its CRC-32.
#include "file/projectfile.h"
#include "file/projectformat.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    // One password, then cancel: a wrong password must not loop for ever.
    int asked = 0;
    const qg::PasswordPrompt prompt = [&asked](const qg::PasswordRequest &) -> std::optional<QString> {
        if (asked++ == 0)
            return QStringLiteral("pw");
        return std::nullopt;
    };
    qg::Document doc;
    const qg::LoadResult loaded = qg::loadProjectData(bytes, QStringLiteral("fuzz.qgf"), prompt, doc);
    if (loaded.ok()) {
        // Whatever was read can be saved again.
        const qg::InnerStreamWrite again = qg::writeInnerStream(doc);
        if (!again.ok())
            __builtin_trap();
    }

    // Held whole and delivered in small pieces, the same bytes must read the same.
    qg::Document direct, streamed;
    const qg::InnerStreamRead whole = qg::readInnerStream(bytes, direct);
    qsizetype at = 0;
    int step = 0;
    const qg::StreamSource source = [&](char *buf, qsizetype n) {
        const qsizetype k = std::min({n, bytes.size() - at, qsizetype(1 + (step++ * 131) % 3000)});
        std::memcpy(buf, bytes.constData() + at, size_t(k));
        at += k;
        return k;
    };
    const qg::InnerStreamRead pieces = qg::readInnerStream(source, bytes.size(), streamed);
    if (whole.status != pieces.status || whole.error != pieces.error ||
        direct.siteCount() != streamed.siteCount() || direct.userCount() != streamed.userCount())
        __builtin_trap();
    return 0;
}
