/*
 * Fixes the archive's record layout in one place: fields are read at raw pointers and written by
 * appending, so the order of the u16 and u32 calls is the record's layout.
 */
#pragma once
// Layout constants and little-endian helpers shared by the archive's reader and writer.
#include <QByteArray>
#include <QtEndian>
#include <cstdint>

namespace qg::zip {

// Stored low byte first, so u32 writes this as 50 4B 03 04.
constexpr uint32_t LocalSig = 0x04034b50;
constexpr uint32_t CentralSig = 0x02014b50;
constexpr uint32_t EndSig = 0x06054b50;
// Fixed part only: with the 12-byte name and no extra field, a local header takes 42 bytes.
constexpr int LocalSize = 30;
constexpr int CentralSize = 46;
constexpr int EndSize = 22;
constexpr int CryptHeader = 12;
constexpr uint16_t Version = 20;
constexpr uint16_t FlagUtf8 = 0x0800;
constexpr uint16_t FlagEncrypted = 0x0001;
constexpr uint16_t FlagDescriptor = 0x0008;
constexpr uint16_t MethodStored = 0;
constexpr uint16_t MethodDeflate = 8;
constexpr uint32_t AttrArchive = 0x20;

// The caller must ensure two readable bytes; p needs no alignment.
inline uint16_t rd16(const char *p) { return qFromLittleEndian<uint16_t>(p); }
inline uint32_t rd32(const char *p) { return qFromLittleEndian<uint32_t>(p); }

class Out {
public:
    // Borrowed, so direct appends to the same array may be mixed with u16 and u32.
    QByteArray &b;
    void u16(uint16_t v)
    {
        char x[2];
        qToLittleEndian(v, x);
        b.append(x, 2);
    }
    void u32(uint32_t v)
    {
        char x[4];
        qToLittleEndian(v, x);
        b.append(x, 4);
    }
};

} // namespace qg::zip
