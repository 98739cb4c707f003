#pragma once
// What the undo tests share: a small fixture, snapshots of the whole document, files to import,
// and clicks on the command bar's buttons and answers to the edit dialogs.
#include "file/projectfile.h"
#include "interchange/export.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/dialogs/userdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/widgets/commandbar.h"
#include "windowdriver.h"

#include <QToolButton>
#include <QtTest>

namespace qgtest {

using qg::Document;
using qg::MainWindow;
using qg::Node;
using qg::Record;

constexpr int kGenerate = 101; // the import's "Generate random password" link


// Site A (anna, bob, carol, dave) and Site B (erin, frank, gina), both open.
inline void writeFixture(const QString &path) {
    Document doc;
    const QList<QStringList> sites = {{"anna", "bob", "carol", "dave"}, {"erin", "frank", "gina"}};
    for (int s = 0; s < sites.size(); ++s) {
        Node *site = doc.addSite(QStringLiteral("Site %1").arg(QChar(u'A' + s)));
        doc.setExpanded(site, true);
        for (const QString &name : sites[s]) {
            Node *n = doc.addUserNode(site);
            n->data.username = name;
            n->data.password = QStringLiteral("pw-") + name;
            n->data.name = name.toUpper();
            n->data.neverExpires = true;
        }
    }
    const qg::SaveResult r = qg::saveProject(path, doc, {});
    QVERIFY2(r.ok, qPrintable(r.errorText));
}

inline void writeText(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A CSV file in the export's layout: users for an existing site and for a new one.
inline void writeCsv(const QString &path, const QStringList &existing, const QString &newSite, int serial) {
    Document doc;
    for (const QString &siteName : {existing.value(0), newSite}) {
        if (siteName.isEmpty())
            continue;
        Node *site = doc.addSite(siteName);
        for (int i = 0; i < 2; ++i) {
            Node *n = doc.addUserNode(site);
            n->data.username = QStringLiteral("csv%1x%2").arg(serial).arg(i);
            n->data.password = QStringLiteral("c%1").arg(serial * 10 + i);
            n->data.neverExpires = true;
        }
    }
    QVERIFY(qg::exportCsvFile(doc, path));
}

// Clicks the command bar's button of the action with this object name.
inline void clickCommand(MainWindow &w, const char *name) {
    const QString objectName = QString::fromLatin1(name);
    for (QToolButton *b : qg::testAccess(w).commandBar()->findChildren<QToolButton *>()) {
        if (b->defaultAction() && b->defaultAction()->objectName() == objectName && b->isVisible()) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    }
    // A group folded for want of room opens again in a wider window.
    if (w.width() < 1600) {
        w.resize(1600, w.height());
        QApplication::processEvents();
        clickCommand(w, name);
        return;
    }
    QFAIL(qPrintable(QStringLiteral("no visible button for %1").arg(objectName)));
}

// Ends a dialog watch when it goes out of scope if no dialog came: a step of a walk may find its
// command refused with a message instead, and the watch must not outlive the step.
class WatchEnd {
public:
    explicit WatchEnd(QPointer<QTimer> watch) : m_watch(std::move(watch)) {}
    ~WatchEnd() {
        if (m_watch && m_watch->isActive())
            delete m_watch.data();
    }
    WatchEnd(const WatchEnd &) = delete;
    WatchEnd &operator=(const WatchEnd &) = delete;

private:
    QPointer<QTimer> m_watch;
};

// Runs fill on the next user or site dialog, then accepts it; one that refuses is cancelled.
template <class T> QPointer<QTimer> answerDialog(std::function<void(T &)> fill) {
    return whenShown<T>([fill](T &d) {
        fill(d);
        d.accept();
        if (d.isVisible())
            d.reject();
    });
}

} // namespace qgtest
