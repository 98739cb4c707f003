#include "file/deflatesegments.h"

#include <cstring>
#include <zlib.h>

namespace qg::deflatesegments {

namespace {

// Walks a raw deflate stream block by block and gives the bit at which its final block's header
// starts and the bit just past its end-of-block code.
bool walk(const char *data, qsizetype size, qint64 &finalHeaderBit, qint64 &endBit)
{
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return false;
    static thread_local char junk[64 * 1024];
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    zs.avail_in = uInt(size);
    qint64 header = 0, end = -1;
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(junk);
        zs.avail_out = sizeof junk;
        rc = inflate(&zs, Z_BLOCK);
        // Stopped between blocks (bit 7), where the bits not yet used of the last byte taken
        // are counted in the low bits: after the final block (bit 6) that is the stream's
        // end, otherwise where the next header starts. At the stream's end itself zlib has
        // already skipped to a whole byte.
        if (rc == Z_OK && (zs.data_type & 128)) {
            const qint64 at = qint64(reinterpret_cast<const char *>(zs.next_in) - data) * 8 - (zs.data_type & 7);
            (zs.data_type & 64 ? end : header) = at;
        }
    }
    inflateEnd(&zs);
    finalHeaderBit = header;
    endBit = end;
    return rc == Z_STREAM_END && end >= 0;
}

} // namespace

bool endSegment(QByteArray &deflated)
{
    const qsizetype size = deflated.size();
    qint64 header = 0, end = 0;
    if (!walk(deflated.constData(), size, header, end) || (end + 7) / 8 != size)
        return false;
    char *d = deflated.data();
    d[header >> 3] = char(uchar(d[header >> 3]) & ~(1u << (header & 7)));
    // The bits after the end-of-block code become the stored block's header (not final,
    // stored) and its padding.
    if (end & 7)
        d[end >> 3] = char(uchar(d[end >> 3]) & ((1u << (end & 7)) - 1));
    const qsizetype aligned = (end + 3 + 7) / 8;
    deflated.resize(aligned + 4 + 5);
    d = deflated.data();
    if (aligned > size)
        d[size] = 0;
    std::memcpy(d + aligned, Marker, MarkerSize);
    return true;
}

qsizetype findSegmentEnd(const char *data, qsizetype from, qsizetype size)
{
    if (from < 0 || size - from < MarkerSize)
        return -1;
    const void *hit = memmem(data + from, size_t(size - from), Marker, size_t(MarkerSize));
    return hit ? qsizetype(static_cast<const char *>(hit) - data) + MarkerSize : -1;
}

} // namespace qg::deflatesegments
