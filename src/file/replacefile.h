#pragma once
// Writing a file in one piece: the bytes go to a temporary file beside the target, which is
// flushed to the disk and then renamed over it, so the target is either the old file or the
// complete new one. Failures carry the system's reason ("No space left on device").
//
//   target            name.qgf
//   while writing     name.qgf.qgsave-XXXXXX   0600, locked (OFD) by the writer until renamed
//
// A writer killed midway leaves its temporary file behind; the next write to the same target
// removes those of the pattern that no live writer holds locked.
#include <QByteArrayView>
#include <QString>

namespace qg {

enum class NewFileAccess {
    OwnerOnly, // 0600
    Default,   // 0666 less the umask
};

// What a symbolic link at the target means.
enum class TargetLink {
    Follow, // the file it points to is replaced
    Refuse, // nothing is written (ReplaceFileResult::refusedLink)
};

struct [[nodiscard]] ReplaceFileResult {
    bool ok = false;
    bool refusedLink = false; // the target is a symbolic link and TargetLink::Refuse was asked
    QString error;       // the system's reason when not ok; the target is then unchanged
    bool created = false; // the temporary file could be made (false: the folder refused it)
    int lockHandle = -1; // with lockNewFile and ok: a project-file lock on the new file
};

// Replaces (or creates) the file at path with bytes. An existing file keeps its permissions; a
// new one gets access. A path that is a symbolic link writes the file it points to, or with
// TargetLink::Refuse writes nothing. With lockNewFile the new file is locked
// (lockOpenDescriptor) before it takes the target's place.
ReplaceFileResult replaceFileWith(const QString &path, QByteArrayView bytes, NewFileAccess access,
                                  bool lockNewFile = false, TargetLink link = TargetLink::Follow);
// Shorthand for a file that must never be written through a link (a deployed .htpasswd).
inline ReplaceFileResult replaceFileNotLink(const QString &path, QByteArrayView bytes, NewFileAccess access) {
    return replaceFileWith(path, bytes, access, false, TargetLink::Refuse);
}

// The temporary files of the pattern beside path that no writer holds; removes them and
// returns how many were removed.
int removeStaleReplaceTemporaries(const QString &path);

// The system's text for an errno value.
QString systemErrorText(int error);

} // namespace qg
