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
    const qg::TPasswordPrompt prompt = [&asked](const qg::TPasswordRequest &) -> std::optional<QString> {
        if (asked++ == 0)
            return QStringLiteral("pw");
        return std::nullopt;
    };
    qg::TDocument doc;
    const qg::TLoadResult loaded = qg::LoadProjectData(bytes, QStringLiteral("fuzz.qgf"), prompt, doc);
    if (loaded.Ok()) {
        // Whatever was read can be saved again.
        const qg::TInnerStreamWrite again = qg::WriteInnerStream(doc);
        if (!again.Ok())
            __builtin_trap();
    }

    // Held whole and delivered in small pieces, the same bytes must read the same.
    qg::TDocument direct, streamed;
    const qg::TInnerStreamRead whole = qg::ReadInnerStream(bytes, direct);
    qsizetype at = 0;
    int step = 0;
    const qg::TStreamSource source = [&](char *buf, qsizetype n) {
        const qsizetype k = std::min({n, bytes.size() - at, qsizetype(1 + (step++ * 131) % 3000)});
        std::memcpy(buf, bytes.constData() + at, size_t(k));
        at += k;
        return k;
    };
    const qg::TInnerStreamRead pieces = qg::ReadInnerStream(source, bytes.size(), streamed);
    if (whole.Status != pieces.Status || whole.Error != pieces.Error ||
        direct.SiteCount() != streamed.SiteCount() || direct.UserCount() != streamed.UserCount())
        __builtin_trap();
    return 0;
}
