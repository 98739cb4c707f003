#pragma once
// The layout constants the project stream's reader, writer and storage checks share.
#include "file/projectformat.h"

#include <cstdint>

namespace qg::projectstream {

constexpr char kMagic[7] = {6, 'Q', 'G', 'P', 'F', '1', '0'};
constexpr uint16_t kTreeMagic[6] = {0x2045, 0x0056, 0x0054, 0x0003, 0x0020, 0x2046};
constexpr int32_t kChunkNode = 1, kChunkBase = 2, kChunkCaption = 3, kChunkUser = 4;
constexpr int kBaseFixedSize = 19;
constexpr int kMaxText = 255;
// The least a node takes in a stream this program writes: node and user-data chunk headers and
// a record without comments (the base chunk comes on top). Records that overrun a short chunk
// into the next node are read as well, so a few nodes more are let through; many more than
// the stream's length allows for can only come from a crafted file.
constexpr qint64 kMinNodeBytes = 8 + 8 + NodeRecordBaseSize;
constexpr qint64 kNodeSlack = 64;

// The record has no field for a kept .htpasswd hash, so it rides as the last line of the
// comments (UTF-8, no length limit), where other copies of the program show it as a note.
inline const QString &keptHashNotePrefix()
{
    static const QString prefix = QStringLiteral("Password kept from .htpasswd: ");
    return prefix;
}

} // namespace qg::projectstream
