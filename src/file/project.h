#pragma once
// The open project file: where it lies, the password and how it protects the file, what the
// file looked like when last read or written here (its stamp), the lock on it and whether the
// document has changes not saved yet. The window and quillgate-cli both open and save through
// it, so they lock and check alike.
//
// Locking. Opening and saving use the file's project-file lock (filelock.h). A save holds the
// exclusive lock from the check for another program's change through writing the new file and
// renaming it over the old one; the new file is locked before it takes the old one's place.
// quillgate-cli holds the same lock from reading the file to saving it, so a save either waits
// until a command is done and then finds its change, or the command waits for the save.
//   LockPolicy::WhileOpen    the exclusive lock is held as long as the file is open here
//   LockPolicy::WhileSaving  opening reads under a shared lock and lets go; saving locks as above
//
// Modified. One flag: the edit history's clean state (setHistoryClean) plus changes no history
// step can take back (markChanged), such as a new file password.
#include "file/fileprotection.h"
#include "file/projectfile.h"

#include <QObject>
#include <QString>

namespace qg {

class Document;

class Project : public QObject {
    Q_OBJECT
public:
    enum class LockPolicy { WhileOpen, WhileSaving };

    explicit Project(Document &doc, QObject *parent = nullptr);
    ~Project() override; // lets go of the lock

    Document &document() const { return m_doc; }
    QString path() const { return m_path; } // empty for an untitled document
    QString password() const { return m_password; }
    // How password protects the file; None with a password (possible only through setPassword
    // with an explicit None) saves with the traditional cipher.
    FileProtection protection() const { return m_protection; }
    ProjectFileStamp stamp() const { return m_stamp; }
    bool isModified() const { return m_historyDirty || m_changedOutsideHistory; }
    bool holdsLock() const { return m_lockHandle >= 0; }
    LockPolicy lockPolicy() const { return m_policy; }
    int lockWaitMsecs() const { return m_lockWaitMsecs; }

    // WhileOpen takes the lock on an open file now (false when another holder has it); WhileSaving
    // lets it go.
    bool setLockPolicy(LockPolicy policy);
    // How long open and save wait for another holder of the lock; 0 fails at once.
    void setLockWait(int msecs) { m_lockWaitMsecs = msecs; }

    // Reads the file at the absolute path into the document under the lock, waiting for another
    // holder as set. On Ok the project names the file (password, protection, stamp, lock by the
    // policy) and is not modified; on anything else the document and the project stay as they
    // were, lock included. Locked means the wait ran out (errorText says so).
    LoadResult open(const QString &path, const PasswordPrompt &prompt);

    enum class SaveStatus {
        Saved,
        ChangedOnDisk, // another program wrote the file since it was read or saved here: nothing written
        Locked,        // another holder kept the lock past the wait: nothing written
        Failed,        // errorText says why; the file on disk is unchanged and the lock still held
    };
    struct [[nodiscard]] SaveOutcome {
        SaveStatus status = SaveStatus::Failed;
        QString errorText;
        bool saved() const { return status == SaveStatus::Saved; }
    };
    enum class OutsideChange { Refuse, Overwrite };
    // Writes the document over the open file. With Refuse, a file another program has written
    // since (its bytes differ from the stamp) is left alone and ChangedOnDisk comes back; a file
    // that is gone is written anew.
    SaveOutcome save(OutsideChange outside = OutsideChange::Refuse, VisibleBits visible = VisibleBits::AsHeld);
    // Writes the document to path, which becomes the open file: the lock moves from the old
    // file to the new one. An existing file at path is replaced (under its lock, without a check).
    SaveOutcome saveAs(const QString &path, VisibleBits visible = VisibleBits::AsHeld);

    // The password and protection of the next save (an empty password saves unprotected).
    // Marks the project changed: no history step takes a file password back.
    void setPassword(const QString &password, FileProtection protection);
    // Names path as the open file without reading or writing it (a document that belongs there);
    // the stamp is dropped and the lock follows the policy.
    void setPath(const QString &path);
    // Forgets the file: untitled, no password, no stamp, no lock, not modified.
    void close();

    // True when the file at path is gone or holds other bytes than this project last read or wrote.
    bool changedOnDisk() const;

    void setHistoryClean(bool clean);
    void markChanged();
    // Not modified, whatever the history says until its next change (a demonstration document).
    void setModified(bool modified);

signals:
    void modifiedChanged(bool modified);
    void pathChanged(const QString &path);
    void protectionChanged(FileProtection protection);

private:
    // Waits up to the lock wait for the lock on the file at path; -1 with status on failure.
    int acquireLock(const QString &path, bool exclusive, LoadStatus &status, QString &error) const;
    SaveOutcome write(const QString &path, OutsideChange outside, VisibleBits visible);
    void releaseLock();
    void setModifiedState(bool history, bool outside);

    Document &m_doc;
    QString m_path;
    QString m_password;
    FileProtection m_protection = FileProtection::None;
    ProjectFileStamp m_stamp;
    QString m_stampPath; // the file the stamp was taken of
    int m_lockHandle = -1;
    LockPolicy m_policy = LockPolicy::WhileSaving;
    int m_lockWaitMsecs = 10000;
    bool m_historyDirty = false;
    bool m_changedOutsideHistory = false;
};

} // namespace qg
