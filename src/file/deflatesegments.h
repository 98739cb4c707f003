#pragma once
// A large entry is deflated as a run of segments, each compressed on its own (no match reaches
// back into an earlier one) so that several cores can compress them at once and a reader can
// inflate them one at a time with a whole-buffer inflater. Every segment but the last ends with
// two empty stored blocks, which byte-align the stream and mark where the next one starts:
//
//   ... segment's blocks (none final) | 000 pad 00 00 FF FF | 00 00 00 FF FF | next segment ...
//
// Together the segments are one ordinary deflate stream, as any inflater reads it; the marker
// is only a hint: a reader that finds a false one fails to inflate that piece alone and falls
// back to inflating on from the piece's start.
#include <QByteArray>
#include <QtGlobal>

namespace qg::deflatesegments {

// The uncompressed size of every segment but the last.
inline constexpr qsizetype SegmentSize = qsizetype(1) << 20;
// The bytes that end every segment but the last.
inline constexpr char Marker[9] = {0, 0, char(0xFF), char(0xFF), 0, 0, 0, char(0xFF), char(0xFF)};
inline constexpr qsizetype MarkerSize = qsizetype(sizeof Marker);
// Where, counted back from a segment's end, the header byte of its last empty block lies: set
// to 1 it makes that block final, so the segment alone is a complete deflate stream.
inline constexpr qsizetype FinalByteFromEnd = 5;

// Turns a complete raw deflate stream into a segment that more follow: its final block is made
// not final and the marker is appended. False when the stream cannot be walked (not deflate).
bool endSegment(QByteArray &deflated);

// The offset just past the next marker in [from, size) of data, or -1 when there is none.
qsizetype findSegmentEnd(const char *data, qsizetype from, qsizetype size);

} // namespace qg::deflatesegments
