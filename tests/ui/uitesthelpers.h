#pragma once
// What the window and dialog tests share: small sample projects (on disk or in the window),
// selection, typing and showing as a user does, files read and written whole, Apache's own check
// of an .htpasswd line, and answers to the next modal dialog.
#include "file/projectfile.h"
#include "model/document.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindowtestaccess.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace qgtest {

// One user of a sample site; users never expire.
struct SampleUser {
    QString name;
    QString password;
    bool disabled = false;
};

struct SampleSite {
    QString name;
    QList<SampleUser> users;
};

// Adds the sites, open, with their users to doc; returns the sites in order.
inline QList<qg::Node *> addSampleSites(qg::Document &doc, const QList<SampleSite> &sites) {
    QList<qg::Node *> added;
    for (const SampleSite &s : sites) {
        qg::Node *site = doc.addSite(s.name);
        doc.setExpanded(site, true);
        for (const SampleUser &u : s.users) {
            qg::Node *n = doc.addUserNode(site);
            n->data.username = u.name;
            n->data.password = u.password;
            n->data.disabled = u.disabled;
            n->data.neverExpires = true;
        }
        added << site;
    }
    return added;
}

inline void saveSample(const QString &path, const qg::Document &doc, const QString &password = {}) {
    const qg::SaveResult r = qg::saveProject(path, doc, password);
    QVERIFY2(r.ok, qPrintable(r.errorText));
}

// A project file holding only these sites.
inline void writeSample(const QString &path, const QList<SampleSite> &sites, const QString &password = {}) {
    qg::Document doc;
    addSampleSites(doc, sites);
    saveSample(path, doc, password);
}

// A user that never expires, added to site of doc.
inline qg::Node *addUser(qg::Document *doc, qg::Node *site, const QString &name,
                         const QString &password = QStringLiteral("pw")) {
    qg::Node *n = doc->addUserNode(site);
    n->data.username = name;
    n->data.password = password;
    n->data.neverExpires = true;
    return n;
}

// The window shows its document as it is now, with nothing to save.
inline void settleSample(qg::MainWindow &w) {
    w.updateSiteTabs(true);
    qg::testAccess(w).setDirty(false);
    w.updateCaption();
}

inline void selectOnly(qg::Document *doc, const QList<qg::Node *> &nodes) {
    doc->clearSelection();
    for (qg::Node *n : nodes)
        doc->setSelected(n, true);
    if (!nodes.isEmpty())
        doc->setFocusedNode(nodes.first());
}

// Shows the window and waits until it is the active one, as shortcuts and key events want.
inline void showActive(QWidget &w) {
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// Types text key by key; characters beyond ASCII arrive as a keyboard layout sends them.
inline void typeInto(QWidget *widget, const QString &text) {
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

inline QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes bytes as dir/name; the path, or empty when the write failed.
inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

// Apache's htpasswd accepts the password for the user in file.
inline bool htpasswdVerifies(const QString &file, const QString &user, const QString &password) {
    return QProcess::execute(QStringLiteral("htpasswd"), {QStringLiteral("-vb"), file, user, password}) == 0;
}

// The child of a dialog or window with this object name, as the tests reach into them; a name
// that is not there ends the test run with that name rather than a crash on a null pointer.
template <class T> T *child(const QObject &parent, const char *name) {
    T *found = parent.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

// Runs fill on the next modal dialog of type T as soon as it shows; fill decides accept or reject.
// The returned watch ends itself once fill has run; a test that expects no dialog deletes it.
template <class T> inline QPointer<QTimer> whenShown(std::function<void(T &)> fill) {
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fill] {
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            fill(*d);
        }
    });
    timer->start();
    return timer;
}

} // namespace qgtest
