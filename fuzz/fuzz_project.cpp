// The whole load of a project file from outside bytes: the archive (directory, local header,
// decryption, inflate, CRC-32) and the inner stream (header, chunks, records). The same bytes
// also go straight to the inner-stream reader, which a mutated archive rarely reaches past
// its CRC-32.
#include "file/projectfile.h"
#include "file/projectformat.h"

#include <cstddef>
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

    qg::TDocument direct;
    (void)qg::ReadInnerStream(bytes, direct);
    return 0;
}
