#pragma once
// One running Quillgate per user.
//
// The first start takes a lock file in the user's runtime folder ("mQuillgateWndv1<uid>.lock")
// and listens on a local socket beside it ("QuillgateWndv1<uid>"). A later start finds the lock
// taken and hands over instead: it connects, sends one message and waits until the first
// instance has taken it (answered before it acts on it, so no question the file raises there
// holds the second start), then ends. When it cannot reach a first instance at all (the lock is
// held but nobody listens), or gets no answer in time (the first hangs), it runs a window of its
// own instead of ending without one.
//
// Both files live only in a folder no other user can enter: $XDG_RUNTIME_DIR when it is ours
// and 0700, else a 0700 folder under the user's cache folder, never the shared /tmp where
// another user could put a lock or socket first. Each side also checks the other's user id
// on the socket (SO_PEERCRED) before it hands anything over or acts on it. When no private
// folder can be had, the program runs on its own without a hand-over.
//
// Message, one per connection (QDataStream, Qt 6.4 format):
//   quint32 magic 0x51474831 ("QGH1"), QString path (null when there is none)
// The first instance answers one byte 0x06 as soon as it has the whole message.
// A lock left by a crashed instance is stale (its process is gone) and is taken over.
#include <QObject>
#include <QString>
#include <memory>

class QLockFile;
class QLocalServer;

namespace qg {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // folder: where the lock and the socket live; empty for defaultFolder(). A folder that is
    // not private to this user is not used.
    explicit SingleInstance(const QString &folder = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and starts listening. False when another instance holds the lock (or the
    // lock cannot be taken at all, which counts the same): then hand over and end.
    [[nodiscard]] bool tryBecomeFirst();
    // Lets go of the lock and stops listening (also done on destruction).
    void release();
    bool isFirst() const { return m_first; }

    enum class HandOver {
        Delivered,  // the first instance answered: it has the message
        NotReached, // no first instance of ours could be reached: nothing was sent
        Unanswered, // sent, but no answer in time (it may still be handling it)
    };
    // From a second instance: asks the first to come to the front and, with a path, to open
    // it. Waits up to timeoutMs for the answer; connecting is given up after connectMs.
    [[nodiscard]] HandOver handOver(const QString &path, int timeoutMs = 30000, int connectMs = 5000) const;

    // The private folder of the lock and socket; empty when none could be made.
    static QString defaultFolder();
    // Whether path is a directory of this user that no one else may enter (no group or other
    // bits). Symbolic links are not followed.
    static bool isPrivateFolder(const QString &path);

    QString folder() const { return m_folder; }
    QString lockFileName() const;
    QString serverName() const;

    // Handlers the first instance sets; called in this order for each hand-over.
    std::function<void()> onActivate;
    std::function<void(const QString &path)> onFile;

private:
    void onNewConnection();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_first = false;
};

} // namespace qg
