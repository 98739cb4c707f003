#include "file/deflatesegments.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <string.h>
#include <utility>
#include <vector>

namespace qg::deflatesegments {

namespace {

// Bits of a deflate stream, least significant first, read past its end as zeros.
class Bits {
public:
    Bits(const uchar *data, qsizetype size) : m_data(data), m_size(size) {}
    // The next 32 bits (at least 25 of them are real when the stream goes on that long).
    uint32_t peek() const
    {
        const qsizetype byte = qsizetype(m_pos >> 3);
        uint64_t word = 0;
        if (byte + 8 <= m_size) {
            word = qFromLittleEndian<quint64>(m_data + byte);
        } else {
            for (qsizetype i = 0; byte + i < m_size && i < 8; ++i)
                word |= uint64_t(m_data[byte + i]) << (8 * i);
        }
        return uint32_t(word >> (m_pos & 7));
    }
    uint32_t take(int n)
    {
        const uint32_t v = n ? peek() & ((1u << n) - 1) : 0;
        m_pos += n;
        return v;
    }
    void skip(qint64 n) { m_pos += n; }
    void seek(qint64 pos) { m_pos = pos; }
    void align() { m_pos = (m_pos + 7) & ~qint64(7); }
    qint64 pos() const { return m_pos; }
    bool overrun() const { return m_pos > qint64(m_size) * 8; }

private:
    const uchar *m_data;
    qsizetype m_size;
    qint64 m_pos = 0;
};

// A canonical Huffman code as one lookup table indexed by its longest code's bits; an entry is
// the symbol times 16 plus the code's length (0: no code).
class Code {
public:
    bool build(const uint8_t *lengths, int count)
    {
        int perLength[16] = {};
        m_bits = 0;
        for (int i = 0; i < count; ++i) {
            ++perLength[lengths[i]];
            m_bits = std::max<int>(m_bits, lengths[i]);
        }
        perLength[0] = 0;
        int left = 1;
        for (int len = 1; len < 16; ++len) {
            left = left * 2 - perLength[len];
            if (left < 0)
                return false; // more codes than bits
        }
        int next[16] = {};
        for (int len = 1, code = 0; len < 16; ++len) {
            code = (code + perLength[len - 1]) << 1;
            next[len] = code;
        }
        m_table.assign(size_t(1) << m_bits, 0);
        for (int symbol = 0; symbol < count; ++symbol) {
            const int len = lengths[symbol];
            if (!len)
                continue;
            // Codes are stored from their first bit on, the reverse of how they are counted.
            uint32_t code = uint32_t(next[len]++), reversed = 0;
            for (int i = 0; i < len; ++i, code >>= 1)
                reversed = (reversed << 1) | (code & 1);
            for (size_t at = reversed; at < m_table.size(); at += size_t(1) << len)
                m_table[at] = uint16_t(symbol * 16 + len);
        }
        return true;
    }
    const uint16_t *table() const { return m_table.data(); }
    uint32_t mask() const { return (1u << m_bits) - 1; }
    // The next symbol, or -1 for bits that are no code.
    int decode(Bits &bits) const
    {
        const uint16_t entry = m_table[bits.peek() & ((1u << m_bits) - 1)];
        if (!(entry & 15))
            return -1;
        bits.skip(entry & 15);
        return entry >> 4;
    }

private:
    std::vector<uint16_t> m_table;
    int m_bits = 0;
};

constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Reads a dynamic block's two codes.
bool readCodes(Bits &bits, Code &literals, Code &distances)
{
    const int literalCount = int(bits.take(5)) + 257, distanceCount = int(bits.take(5)) + 1;
    const int precodeCount = int(bits.take(4)) + 4;
    uint8_t precodeLengths[19] = {};
    for (int i = 0; i < precodeCount; ++i)
        precodeLengths[kLengthOrder[i]] = uint8_t(bits.take(3));
    Code precode;
    if (literalCount > 286 || distanceCount > 30 || !precode.build(precodeLengths, 19))
        return false;
    uint8_t lengths[286 + 30] = {};
    for (int i = 0; i < literalCount + distanceCount;) {
        const int symbol = precode.decode(bits);
        int repeat = 1;
        uint8_t value = 0;
        if (symbol < 0) {
            return false;
        } else if (symbol < 16) {
            value = uint8_t(symbol);
        } else if (symbol == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
            repeat = 3 + int(bits.take(2));
        } else {
            repeat = symbol == 17 ? 3 + int(bits.take(3)) : 11 + int(bits.take(7));
        }
        if (i + repeat > literalCount + distanceCount)
            return false;
        std::fill(lengths + i, lengths + i + repeat, value);
        i += repeat;
    }
    return lengths[256] != 0 && literals.build(lengths, literalCount) &&
           distances.build(lengths + literalCount, distanceCount);
}

// Skips a Huffman block's symbols from bit pos on while at least 8 bytes lie ahead, with a
// bit buffer refilled a word at a time: the walk's cost is this loop, and reloading the stream
// for every symbol made each one wait on a load. Sets pos to where it stopped; 1 when it passed
// the end-of-block code, 0 when it stopped near the data's end, -1 on bits that are no code.
int skipSymbols(const uchar *data, qsizetype size, qint64 &pos, const Code &lit, const Code &dist)
{
    const uchar *p = data + (pos >> 3), *const end = data + size;
    if (end - p < 8)
        return 0;
    uint64_t buf = qFromLittleEndian<quint64>(p) >> (pos & 7);
    int n = 64 - int(pos & 7);
    p += 8;
    const uint16_t *litTable = lit.table(), *distTable = dist.table();
    const uint32_t litMask = lit.mask(), distMask = dist.mask();
    int result = 0;
    for (;;) {
        // At most 48 bits make one symbol with its distance; a refill leaves at least 56.
        if (n < 48) {
            if (end - p < 8)
                break;
            buf |= qFromLittleEndian<quint64>(p) << n;
            p += (63 - n) >> 3;
            n |= 56;
        }
        uint32_t entry = litTable[buf & litMask];
        int len = int(entry & 15);
        if (!len) {
            result = -1;
            break;
        }
        buf >>= len;
        n -= len;
        const uint32_t symbol = entry >> 4;
        if (symbol < 256)
            continue;
        if (symbol == 256) {
            result = 1;
            break;
        }
        if (symbol > 285) {
            result = -1;
            break;
        }
        const int lengthExtra = kLengthExtra[symbol - 257];
        buf >>= lengthExtra;
        n -= lengthExtra;
        entry = distTable[buf & distMask];
        len = int(entry & 15);
        if (!len || (entry >> 4) >= 30) {
            result = -1;
            break;
        }
        const int distanceExtra = kDistanceExtra[entry >> 4];
        buf >>= len + distanceExtra;
        n -= len + distanceExtra;
    }
    pos = qint64(p - data) * 8 - n;
    return result;
}

// Walks a raw deflate stream block by block, decoding its codes but producing nothing, and
// gives the bit at which its final block's header starts and the bit just past its end.
bool walk(const char *data, qsizetype size, qint64 &finalHeaderBit, qint64 &endBit)
{
    static const auto fixed = [] {
        std::pair<Code, Code> codes;
        uint8_t lengths[288 + 32];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        std::fill(lengths + 288, lengths + 320, 5);
        codes.first.build(lengths, 288);
        codes.second.build(lengths + 288, 32);
        return codes;
    }();
    Bits bits(reinterpret_cast<const uchar *>(data), size);
    Code literals, distances;
    for (;;) {
        const qint64 header = bits.pos();
        const bool final = bits.take(1);
        const uint32_t type = bits.take(2);
        if (type == 0) {
            bits.align();
            const uint32_t len = bits.take(16), check = bits.take(16);
            if ((len ^ 0xFFFF) != check)
                return false;
            bits.skip(qint64(len) * 8);
        } else {
            if (type == 3 || (type == 2 && !readCodes(bits, literals, distances)))
                return false;
            const Code &lit = type == 1 ? fixed.first : literals;
            const Code &dist = type == 1 ? fixed.second : distances;
            qint64 pos = bits.pos();
            const int fast = skipSymbols(reinterpret_cast<const uchar *>(data), size, pos, lit, dist);
            if (fast < 0)
                return false;
            bits.seek(pos);
            // Near the data's end the symbols are read one at a time.
            for (bool ended = fast == 1; !ended;) {
                const int symbol = lit.decode(bits);
                if (symbol < 0 || bits.overrun())
                    return false;
                if (symbol < 256)
                    continue;
                if (symbol == 256) {
                    ended = true;
                    continue;
                }
                if (symbol > 285)
                    return false;
                bits.skip(kLengthExtra[symbol - 257]);
                const int distance = dist.decode(bits);
                if (distance < 0 || distance >= 30)
                    return false;
                bits.skip(kDistanceExtra[distance]);
            }
        }
        if (bits.overrun())
            return false;
        if (final) {
            finalHeaderBit = header;
            endBit = bits.pos();
            return true;
        }
    }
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
