#pragma once
// Reading files that come from outside the program (project files, imports) without trusting
// what the path names: a FIFO would block for ever, /dev/zero never ends, and a huge or sparse
// file would be read whole before anything looked at it.
//
// Every such read opens without blocking, accepts a regular file only, checks the size against
// a limit before reading a byte, and reads through the one descriptor it checked.
#include <QByteArray>
#include <QString>

namespace qg {

// The largest project or import file read.
inline constexpr qint64 OutsideFileSizeLimit = qint64(1) << 30;

enum class OutsideFileProblem {
    None,
    OpenFailed,     // the reason is the system's
    NotRegularFile, // a folder, FIFO, socket or device
    TooLarge,       // larger than the limit
    ReadFailed,     // the reason is the system's
    OutOfMemory,
};

struct [[nodiscard]] OutsideFileOpen {
    int fd = -1;
    qint64 size = 0;
    OutsideFileProblem problem = OutsideFileProblem::None;
    QString reason; // a sentence for every problem
    bool ok() const { return problem == OutsideFileProblem::None; }
};

// Opens path for reading and checks it; the caller closes fd (::close) when ok.
OutsideFileOpen openOutsideFile(const QString &path, qint64 limit = OutsideFileSizeLimit);
// Checks an already open descriptor the same way (the caller keeps it).
OutsideFileOpen checkOutsideDescriptor(int fd, qint64 limit = OutsideFileSizeLimit);

// Reads n bytes at offset into bytes (replacing its content); on failure returns the reason.
[[nodiscard]] QString readOutsideBytes(int fd, qint64 offset, qint64 n, QByteArray &bytes);

// The whole file after openOutsideFile; empty text on success, else the reason as a sentence.
[[nodiscard]] QString readWholeOutsideFile(const QString &path, QByteArray &bytes,
                                           qint64 limit = OutsideFileSizeLimit);

} // namespace qg
