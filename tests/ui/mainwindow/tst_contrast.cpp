// What the user sees in each theme, measured on the rendered pixels: every text of the window and
// its dialogs at 4.5:1 against its background (selected rows with and without the focus and in
// an inactive window among them), every control's outline at 3:1, a switch in
// Preferences giving the same window as a start in that theme, and a narrow window whose command
// bar folds groups instead of squeezing labels.
#include "app/settings.h"
#include "ui/dialogs/passworddialog.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/dialogs/sitedialog.h"
#include "ui/dialogs/taskdialog.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/dialogs/userdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindowtestaccess.h"
#include "ui/widgets/commandbar.h"
#include "ui/widgets/commandgroup.h"
#include "ui/widgets/sitetabbar.h"
#include "ui/widgets/usertreemodel.h"
#include "ui/widgets/usertreeview.h"
#include "ui/widgets/searchedit.h"
#include "model/sort.h"
#include "windowdriver.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <memory>

using namespace qg;
using namespace qgtest;

namespace {

// ---- measuring -----------------------------------------------------------------------------

double channel(int v) {
    // Scales a 0 to 255 channel to 0 to 1, the range the curve below works in.
    const double c = v / 255.0;
    // The sRGB curve turned back into linear light, with its straight piece near black: 10 gives
    // 0.039, which is under 0.04045, so 0.039 / 12.92 = 0.003, while 255 takes the power branch
    // and gives 1.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white 1. Alpha is ignored.
double luminance(QRgb c) {
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The order of the two colours does not matter. The result runs from 1 for equal luminances to 21
// for black on white: (1 + 0.05) / (0 + 0.05).
double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Counts the colours at the points and returns the commonest. Points outside the image are skipped
// and alpha is masked off, so pixels differing only in alpha count as one colour. With no point
// inside the image the result is 0, which reads as black.
QRgb dominant(const QImage &image, const QList<QPoint> &points) {
    QHash<QRgb, int> count;
    for (const QPoint &p : points)
        if (image.rect().contains(p))
            ++count[image.pixel(p) & 0xFFFFFF];
    QRgb best = 0;
    int most = -1;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most)
            best = it.key(), most = it.value();
    return best;
}

// QRect's bottom() and right() are the last row and column inside it, hence <= in both loops. An
// empty rectangle gives an empty list.
QList<QPoint> area(const QRect &r) {
    QList<QPoint> points;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            points.append(QPoint(x, y));
    return points;
}

// The pixels on a rectangle's edges, leaving out the rounded corners.
QList<QPoint> ring(const QRect &r) {
    // Three pixels at either end of an edge are dropped. A 13 by 13 check box indicator leaves 7
    // points a side, 28 in all; a side shorter than 7 pixels adds none.
    QList<QPoint> points;
    for (int x = r.left() + 3; x <= r.right() - 3; ++x)
        points << QPoint(x, r.top()) << QPoint(x, r.bottom());
    for (int y = r.top() + 3; y <= r.bottom() - 3; ++y)
        points << QPoint(r.left(), y) << QPoint(r.right(), y);
    return points;
}

// Text against its background: the background is the region's commonest colour, the text its
// pixel furthest from it (a glyph's stem is drawn in the full text colour).
double textContrast(const QImage &image, const QRect &region) {
    // Clipped to the picture. A region wholly outside it leaves no points, and the ratio stays at
    // 1.0, so a wrongly placed region fails its limit instead of passing unseen.
    const QList<QPoint> points = area(region & image.rect());
    const QRgb background = dominant(image, points);
    double best = 1.0;
    for (const QPoint &p : points)
        best = std::max(best, contrast(image.pixel(p), background));
    return best;
}

// A control's outline against what lies just outside it.
double outlineContrast(const QImage &image, const QRect &frame) {
    // The commonest colour on the edge stands for the line, so a few odd pixels, such as blended
    // ones, do not decide the result. The second ring runs two pixels further out, and whatever
    // part of it falls off the picture is skipped by dominant().
    const QRgb line = dominant(image, ring(frame));
    const QRgb outside = dominant(image, ring(frame.adjusted(-2, -2, 2, 2)));
    return contrast(line, outside);
}

// Moves a rectangle from w's coordinates to top's, the ones the picture is in; w must be top
// itself or lie beneath it. The result is used directly as image pixels, which fits a device pixel
// ratio of 1.
QRect rectIn(const QWidget *w, const QWidget *top, const QRect &r) {
    return QRect(w->mapTo(top, r.topLeft()), r.size());
}

// Where a widget draws its text, clear of its icon, its check box and its frame.
QRect textRect(const QWidget *w) {
    // The trimming matters because textContrast() takes the furthest pixel in the region: a dark
    // icon or frame left inside would count as text and hide a label that is too faint.
    if (auto *b = qobject_cast<const QToolButton *>(w)) {
        const QSize icon = b->iconSize();
        switch (b->toolButtonStyle()) {
        case Qt::ToolButtonTextUnderIcon:
            // Starts below the icon: with one 32 pixels high the region begins at y = 36.
            return b->rect().adjusted(3, icon.height() + 4, -3, -3);
        case Qt::ToolButtonTextBesideIcon:
            // Starts to the right of the icon: with one 16 pixels wide the region begins at x =
            // 22.
            return b->rect().adjusted(icon.width() + 6, 3, -3, -3);
        default:
            return b->rect().adjusted(3, 3, -3, -3);
        }
    }
    if (auto *c = qobject_cast<const QCheckBox *>(w)) {
        // The style works out the label's place from the option's rectangle and state, which
        // initFrom() copies from the check box; the indicator is outside the returned area.
        QStyleOptionButton opt;
        opt.initFrom(c);
        return c->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, c);
    }
    if (qobject_cast<const QPushButton *>(w) || qobject_cast<const QLineEdit *>(w))
        return w->rect().adjusted(4, 4, -4, -4);
    return w->rect();
}

// One measurement that missed its limit; ratio is the measured contrast, so 3.2 stands for 3.2:1.
struct Fault {
    QString where;
    double ratio;
};

// Measures every visible text and control outline under top in one picture.
class Inspector {
public:
    // The picture is taken here, once. Hover, focus, selection and theme must be in place before
    // an Inspector is made, and a later change needs a new one.
    explicit Inspector(QWidget *top) : m_top(top), m_image(top->grab().toImage()) {}

    // For widgets that are nothing but their text, where textRect() can tell the region from the
    // widget's type.
    void text(const QWidget *w, const QString &name, double minimum = 4.5) {
        textAt(w, textRect(w), name, minimum);
    }
    // For widgets that draw several texts themselves, such as tab bars and the list: the caller
    // gives the region in w's own coordinates. A ratio exactly at the minimum passes.
    void textAt(const QWidget *w, const QRect &r, const QString &name, double minimum = 4.5) {
        const double ratio = textContrast(m_image, rectIn(w, m_top, r));
        if (ratio < minimum)
            faults.append({name, ratio});
    }
    // The frame is in w's coordinates too. Outlines have the lower limit of 3:1, and the suffix
    // tells such a fault from one in the same control's text.
    void outline(const QWidget *w, const QRect &frame, const QString &name) {
        const double ratio = outlineContrast(m_image, rectIn(w, m_top, frame));
        if (ratio < 3.0)
            faults.append({name + QStringLiteral(" (outline)"), ratio});
    }
    // Gives the ratio without judging it or adding a fault, for texts that are compared with each
    // other rather than held to a limit.
    double measure(const QWidget *w) const { return textContrast(m_image, rectIn(w, m_top, textRect(w))); }

    // Labels, buttons, check boxes and boxes of a dialog. Disabled controls are left out: they
    // are meant to recede.
    void controls(const QString &prefix) {
        // The search goes through all levels, so it also finds the parts Qt builds into its own
        // controls, such as the line edit within a spin box.
        for (QWidget *w : m_top->findChildren<QWidget *>()) {
            // isVisibleTo() is also false for widgets on a tab page that is not the current one,
            // so a dialog with pages has to be inspected once for each page.
            if (!w->isVisibleTo(m_top) || !w->isEnabled() || w->width() < 8)
                continue;
            const QString name = prefix + QLatin1Char('/') + w->metaObject()->className() + QLatin1Char(' ') +
                                 (w->objectName().isEmpty() ? QString() : w->objectName());
            if (auto *l = qobject_cast<QLabel *>(w)) {
                if (!l->text().trimmed().isEmpty())
                    text(l, name + QLatin1Char(' ') + l->text().left(30));
            } else if (auto *c = qobject_cast<QCheckBox *>(w)) {
                text(c, name + QLatin1Char(' ') + c->text());
                // The box itself is measured as an outline of its own, apart from the label: the
                // style gives the indicator's rectangle within the check box.
                QStyleOptionButton opt;
                opt.initFrom(c);
                outline(c, c->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, c), name + c->text());
            } else if (auto *b = qobject_cast<QPushButton *>(w)) {
                if (!b->text().isEmpty())
                    text(b, name + QLatin1Char(' ') + b->text());
                outline(b, b->rect().adjusted(0, 1, 0, 0), name + b->text());
            } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
                // The line edit inside a spin box or combo box has no outline of its own to judge;
                // the surrounding control is measured as a whole in the next branch.
                if (e->hasFrame() && !qobject_cast<QAbstractSpinBox *>(e->parentWidget()) &&
                    !qobject_cast<QComboBox *>(e->parentWidget()))
                    outline(e, e->rect(), name);
            } else if (qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w)) {
                outline(w, w->rect(), name);
            }
        }
    }

    // One line for each fault, as in "Home tab: 3.21:1". Without faults the string is empty, which
    // is why callers joining several reports first remove the empty ones.
    QString report() const {
        QStringList lines;
        for (const Fault &f : faults)
            lines << QStringLiteral("%1: %2:1").arg(f.where).arg(f.ratio, 0, 'f', 2);
        return lines.join(QLatin1Char('\n'));
    }

    // Filled in the order of the calls. Tests check that it is empty once everything is measured,
    // so one run names every fault and not just the first.
    QList<Fault> faults;

private:
    // Not owned; it has to outlive the Inspector, since each measurement maps coordinates through
    // it.
    QWidget *m_top;
    QImage m_image;
};

// ---- the window ----------------------------------------------------------------------------

enum class Start { Light, Dark, LightThenDark, DarkThenLight };

// A site with a user in each look the list has: normal, disabled, with a link.
Node *fill(Document *doc) {
    // Anything already in the document goes first, so the site below is site(0) and the only one.
    doc->clear();
    Node *site = doc->addSite(QStringLiteral("www.example.org"));
    // The tests reach these users by position: child(0) has the strong password, child(1) repeats
    // its user name as password and so shows the weakest colour, and child(2) is the disabled one.
    // Reordering them changes what the list tests measure.
    struct U {
        const char *user, *pass, *email;
        bool disabled;
    } users[] = {{"joanna", "Tr1cky!Bridge#42", "joanna@example.org", false},
                 {"anne", "anne", "anne@example.org", false},
                 {"guest", "guest123", "guest@example.org", true}};
    for (const U &u : users) {
        Record &d = doc->addUserNode(site)->data;
        d.username = QString::fromLatin1(u.user);
        d.password = QString::fromLatin1(u.pass);
        d.name = QStringLiteral("Name of ") + d.username;
        d.email = QString::fromLatin1(u.email);
        d.disabled = u.disabled;
        d.neverExpires = true;
    }
    // The user rows need an expanded site: rows under a collapsed one have no visual rectangle to
    // measure.
    doc->setExpanded(site, true);
    return site;
}

// The Theme option changed in the real Preferences dialog, opened by its command.
void switchInPreferences(MainWindow &w, int theme) {
    // Set up before the command is triggered, because the dialog has to be answered while
    // trigger() is still running: the check after it already expects the new theme.
    auto watch = whenShown<PreferencesDialog>([theme](PreferencesDialog &d) {
        // The combo box's index is the option's value, with 1 for light and 2 for dark as in
        // openWindow().
        d.m_themeCombo->setCurrentIndex(theme);
        QTest::mouseClick(d.m_okButton, Qt::LeftButton);
    });
    w.findChild<QAction *>(QStringLiteral("CmdPreferences"))->trigger();
    // A failure here leaves only this helper. The test is marked as failed, but openWindow()
    // carries on.
    QCOMPARE(w.settings().options.theme, theme);
}

// Returns null when the window could not be shown, so each caller checks the pointer before using
// it.
std::unique_ptr<MainWindow> openWindow(Start start, int width = 1100) {
    AppSettings settings;
    settings.options.clickOnEmail = true;
    // The theme to start in, not the one to end in: DarkThenLight starts with 2 and is switched to
    // 1 further down.
    settings.options.theme = start == Start::Dark || start == Start::DarkThenLight ? 2 : 1;
    MainOptions options = MainOptions::from(settings, false);
    // The list tests measure password texts, so these have to be drawn in the open.
    options.hidePasswords = false;
    auto w = std::make_unique<MainWindow>(nullptr, options);
    w->setSettings(settings);
    w->leaveSettingsAlone();
    w->applyViewSettings();
    fill(w->document());
    // Comes after fill(), since the tabs stand for the document's sites.
    w->updateSiteTabs(true);
    // Also after fill(), so the window starts as unmodified whatever the filling did to that flag.
    w->setDirty(false);
    w->resize(width, 600);
    WindowDriver driver(*w);
    if (!driver.show())
        return nullptr;
    // Switched only once the window is on screen, so widgets already drawn in the first theme have
    // to change over. Setting the theme earlier would just repeat a plain start.
    if (start == Start::LightThenDark)
        switchInPreferences(*w, 2);
    else if (start == Start::DarkThenLight)
        switchInPreferences(*w, 1);
    // Lets pending layout and style changes finish before a caller takes its picture.
    QApplication::processEvents();
    return w;
}

// The rows shared by the tests that run in all four starts. The column name has to match the
// variable in their QFETCH, and each row is named after the theme finally shown.
void startData() {
    QTest::addColumn<Start>("start");
    QTest::newRow("light") << Start::Light;
    QTest::newRow("dark") << Start::Dark;
    QTest::newRow("dark after a switch") << Start::LightThenDark;
    QTest::newRow("light after a switch") << Start::DarkThenLight;
}

} // namespace

// Lets Start be stored in the test data table. The macro specialises a template at global scope,
// so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Start)

class TestContrast : public QObject {
    Q_OBJECT
    QTemporaryDir m_config; // settings of this run only
private slots:
    // Runs once before the first test. Both calls come before any window exists, so settings are
    // kept in test locations and not in those of the person running the test.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        setConfigFolderForTesting(m_config.path());
    }
    // Runs after each test row, so a handler left set in one cannot answer message boxes in the
    // next.
    void cleanup() { TaskMessage::setTestHandler({}); }

    // QtTest pairs this with the test by its name and the _data ending; renaming one without the
    // other drops the rows.
    void commandBar_textsReadable_data() { startData(); }
    void commandBar_textsReadable() {
        QFETCH(Start, start);
        auto w = openWindow(start);
        QVERIFY(w);
        CommandBar *bar = testAccess(*w).commandBar();
        Inspector look(w.get());
        // Both start outside the possible range of 1 to 21, so the first measurement replaces
        // them. If no disabled text is measured the second stays 0, and the final check fails
        // instead of passing with nothing compared.
        double dimmestEnabled = 100, brightestDisabled = 0;
        for (QToolButton *b : bar->findChildren<QToolButton *>()) {
            if (!b->isVisible() || b->text().trimmed().isEmpty() || b->toolButtonStyle() == Qt::ToolButtonIconOnly)
                continue;
            if (b->isEnabled()) {
                look.text(b, b->text().simplified());
                dimmestEnabled = std::min(dimmestEnabled, look.measure(b));
            } else {
                // Disabled texts are exempt from 4.5:1, so they are measured without being
                // recorded as faults.
                brightestDisabled = std::max(brightestDisabled, look.measure(b));
            }
        }
        for (QLabel *caption : bar->findChildren<QLabel *>(QStringLiteral("commandGroupLabel")))
            if (caption->isVisible())
                look.text(caption, QStringLiteral("group caption ") + caption->text());
        auto *tabs = bar->findChild<QTabBar *>();
        QVERIFY(tabs);
        // A tab's text is painted by the tab bar and is no widget of its own, so its region comes
        // from tabRect().
        look.textAt(tabs, tabs->tabRect(0).adjusted(4, 3, -4, -3), QStringLiteral("Home tab"));
        QVERIFY2(look.faults.isEmpty(), qPrintable(look.report()));
        // Disabled commands recede: dimmer than every enabled one, never brighter.
        QVERIFY2(brightestDisabled > 1.0 && brightestDisabled < dimmestEnabled,
                 qPrintable(QStringLiteral("disabled %1, enabled %2").arg(brightestDisabled).arg(dimmestEnabled)));
    }

    void commandBar_hoveredButtonReadable_data() { startData(); }
    void commandBar_hoveredButtonReadable() {
        QFETCH(Start, start);
        auto w = openWindow(start);
        QVERIFY(w);
        QToolButton *add = nullptr;
        // More than one button can carry the same action. The parent's name narrows the choice to
        // one inside a group.
        for (QToolButton *b : testAccess(*w).commandBar()->findChildren<QToolButton *>())
            if (b->defaultAction() && b->defaultAction()->objectName() == QLatin1String("CmdAddUser") &&
                b->parentWidget()->objectName() == QLatin1String("commandGroup"))
                add = b;
        QVERIFY(add && add->defaultAction());
        // The pointer first goes to the list, so the move to the button is a real entry even if it
        // already rested there.
        QTest::mouseMove(testAccess(*w).treeView()->viewport(), QPoint(5, 5));
        QTest::mouseMove(add, add->rect().center());
        // The enter event may arrive late. The picture must wait for it, or it would show the
        // button without its hover colours.
        QTRY_VERIFY(add->underMouse());
        Inspector look(w.get());
        look.text(add, QStringLiteral("hovered Add User"));
        QVERIFY2(look.faults.isEmpty(), qPrintable(look.report()));
    }

    void list_textsReadable_data() { startData(); }
    void list_textsReadable() {
        QFETCH(Start, start);
        auto w = openWindow(start);
        QVERIFY(w);
        // Guards site(0) and the children used below.
        QCOMPARE(w->document()->siteCount(), 1);
        UserTreeView *tree = testAccess(*w).treeView();
        UserTreeModel *model = testAccess(*w).treeModel();
        Document *doc = w->document();
        Node *site = doc->site(0);
        // The site row stays selected, so the measured user rows show unselected.
        Inspector look(w.get());
        const struct {
            Node *node;
            int column;
            const char *what;
        } cells[] = {
            {site, 0, "site row"},
            {site->child(0), NameColumn, "user name"},
            {site->child(0), EmailColumn, "link in the e-mail column"},
            {site->child(1), PasswordColumn, "password on its weakest colour"},
            {site->child(0), PasswordColumn, "password on its strongest colour"},
            {site->child(2), NameColumn, "disabled user"},
            {site->child(2), EmailColumn, "disabled user's e-mail"},
        };
        for (const auto &c : cells) {
            // visualRect() is in the viewport's coordinates, so the viewport and not the tree is
            // passed on. Two pixels a side are cut off to keep clear of the cell's borders.
            const QRect r = tree->visualRect(model->indexOf(c.node, c.column)).adjusted(2, 2, -2, -2);
            // A row or column that is not shown gives an invalid rectangle, and the shrinking
            // above keeps it invalid.
            QVERIFY(r.isValid());
            look.textAt(tree->viewport(), r, QString::fromLatin1(c.what));
        }
        QHeaderView *header = tree->header();
        const int name = NameColumn;
        // sectionViewportPosition() takes scrolling and moved columns into account. A section 120
        // pixels wide is measured over its middle 116.
        look.textAt(header->viewport(),
                    QRect(header->sectionViewportPosition(name) + 2, 2, header->sectionSize(name) - 4,
                          header->height() - 4),
                    QStringLiteral("header"));
        SiteTabBar *tabs = testAccess(*w).siteTabs();
        for (int i = 0; i < tabs->count(); ++i)
            look.textAt(tabs, tabs->tabRect(i).adjusted(4, 2, -4, -2), QStringLiteral("site tab ") + tabs->tabText(i));
        look.text(testAccess(*w).statusLabel(), QStringLiteral("status line"));
        QVERIFY2(look.faults.isEmpty(), qPrintable(look.report()));
    }

    // Selected rows as the list shows them with the focus, with the focus elsewhere in the
    // window, and in a window that is not the active one: a site, a user, a link, a password on
    // its band and a disabled user, each readable on the selection's colour.
    void list_selectedRowsReadable_data() { startData(); }
    void list_selectedRowsReadable() {
        QFETCH(Start, start);
        auto w = openWindow(start);
        QVERIFY(w);
        WindowDriver d(*w);
        UserTreeView *tree = testAccess(*w).treeView();
        UserTreeModel *model = testAccess(*w).treeModel();
        Node *site = w->document()->site(0);
        // The plain click selects the site alone and the two with Control add to it. Without the
        // count check below, a lost click would have unselected rows measured as selected ones.
        d.click(site);
        d.click(site->child(0), Qt::ControlModifier);
        d.click(site->child(2), Qt::ControlModifier);
        QCOMPARE(tree->selectionModel()->selectedRows().size(), 3);
        const struct {
            Node *node;
            int column;
            const char *what;
        } cells[] = {
            {site, 0, "selected site row"},
            {site->child(0), UsernameColumn, "selected user"},
            {site->child(0), EmailColumn, "selected link"},
            {site->child(0), PasswordColumn, "selected password"},
            {site->child(2), NameColumn, "selected disabled user"},
        };
        QList<Fault> faults;
        QStringList report;
        // Takes a new picture for each state, since an Inspector keeps the one it was made with.
        // Faults are gathered rather than checked here, so one failing state does not keep the
        // others from being measured.
        auto inspect = [&](const QString &state) {
            QApplication::processEvents();
            Inspector look(w.get());
            for (const auto &c : cells) {
                const QRect r = tree->visualRect(model->indexOf(c.node, c.column)).adjusted(2, 2, -2, -2);
                look.textAt(tree->viewport(), r, state + QString::fromLatin1(c.what));
            }
            faults += look.faults;
            report << look.report();
        };
        // A widget has the keyboard focus only while its window is active, so activation comes
        // first and is waited for.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        tree->setFocus();
        QTRY_VERIFY(tree->hasFocus());
        inspect(QStringLiteral("focused: "));
        // Only the focus goes; the window stays active, which the next line checks, so this state
        // differs from the inactive one below.
        tree->clearFocus();
        QVERIFY(!tree->hasFocus() && w->isActiveWindow());
        inspect(QStringLiteral("focus elsewhere: "));
        // Takes the activation away from the main window. It lives to the end of the test, so it
        // still holds it while the last picture is taken.
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_VERIFY(!w->isActiveWindow());
        inspect(QStringLiteral("inactive window: "));
        report.removeAll(QString());
        QVERIFY2(faults.isEmpty(), qPrintable(report.join(QLatin1Char('\n'))));
    }

    void dialogs_textsAndOutlinesReadable_data() { startData(); }
    void dialogs_textsAndOutlinesReadable() {
        QFETCH(Start, start);
        auto w = openWindow(start);
        QVERIFY(w);
        QList<Fault> faults;
        QStringList report;
        // Uses show() and not exec(), which would block until the dialog is closed. The QVERIFY
        // leaves only this lambda: a dialog that does not appear fails the test, yet the following
        // ones are still inspected.
        auto inspect = [&](QDialog *d, const QString &name) {
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d));
            Inspector look(d);
            look.controls(name);
            faults += look.faults;
            report << look.report();
            d->close();
        };
        {
            UserDialog d(userDialogOptions(w->settings().options), w.get());
            const Record user = w->document()->site(0)->child(0)->data;
            d.setUser(user);
            inspect(&d, QStringLiteral("User"));
        }
        {
            SiteDialog d(w.get());
            // controls() skips disabled widgets, so the box is checked to have what depends on it
            // measured as well.
            d.m_ftpCheck->setChecked(true);
            inspect(&d, QStringLiteral("Site"));
        }
        {
            PasswordDialog d(w.get());
            inspect(&d, QStringLiteral("Password"));
        }
        // One round for each page, as controls() sees only the current one. A further page would
        // need a higher bound here.
        for (int page = 0; page < 3; ++page) {
            PreferencesDialog d(w->settings().options, w.get());
            d.m_pages->setCurrentIndex(page);
            inspect(&d, QStringLiteral("Preferences page %1").arg(page));
        }
        {
            // The optional parts are all asked for, so the link, the check box and the footer are
            // there to be measured.
            const TaskMessage box = taskMessage(QStringLiteral("Are you sure you want to delete the user?"))
                                        .text(QStringLiteral("Some <a href=\"https://example.org\">link</a> here"))
                                        .hypertext()
                                        .verification(QStringLiteral("Do not ask again"))
                                        .footer(QStringLiteral("A footer"));
            TaskDialog d(box, w.get());
            inspect(&d, QStringLiteral("Task"));
        }
        report.removeAll(QString());
        QVERIFY2(faults.isEmpty(), qPrintable(report.join(QLatin1Char('\n'))));
    }

    // The command bar after a switch is the command bar of a start in that theme, pixel for pixel.
    void switch_givesTheStartsCommandBar_data() {
        QTest::addColumn<Start>("started");
        QTest::addColumn<Start>("switched");
        QTest::newRow("dark") << Start::Dark << Start::LightThenDark;
        QTest::newRow("light") << Start::Light << Start::DarkThenLight;
    }
    void switch_givesTheStartsCommandBar() {
        QFETCH(Start, started);
        QFETCH(Start, switched);
        QImage images[2];
        int k = 0;
        // The order fixes the places: images[0] is the plain start and images[1] the switched
        // window. Each window is destroyed before the next one opens.
        for (Start s : {started, switched}) {
            auto w = openWindow(s);
            QVERIFY(w);
            // Gives both windows the same focus, away from the command bar, so no focus frame
            // there counts as a difference.
            testAccess(*w).treeView()->setFocus();
            // Where the pointer rests is no part of the theme: no button shows hovered.
            for (QToolButton *b : testAccess(*w).commandBar()->findChildren<QToolButton *>())
                b->setAttribute(Qt::WA_UnderMouse, false);
            images[k++] = testAccess(*w).commandBar()->grab().toImage();
        }
        // Has to come first: the loops below use the first image's size to read both.
        QCOMPARE(images[1].size(), images[0].size());
        // Starts null and grows to the box around all differing pixels: with only (10,4) and
        // (12,9) different the message says 10,4 3x6. It stays null when the images are equal.
        QRect differs;
        for (int y = 0; y < images[0].height(); ++y)
            for (int x = 0; x < images[0].width(); ++x)
                if (images[0].pixel(x, y) != images[1].pixel(x, y))
                    differs |= QRect(x, y, 1, 1);
        QVERIFY2(differs.isNull(), qPrintable(QStringLiteral("pixels differ in %1,%2 %3x%4")
                                                  .arg(differs.x())
                                                  .arg(differs.y())
                                                  .arg(differs.width())
                                                  .arg(differs.height())));
    }

    // At 800 pixels groups fold into buttons: every label shows whole and nothing overlaps.
    void narrowWindow_groupsCollapse() {
        auto w = openWindow(Start::Light, 800);
        QVERIFY(w);
        // A layout whose minimum is wider would push the window past 800, and the checks below
        // would then say nothing about a narrow one.
        QVERIFY2(w->width() <= 800, qPrintable(QString::number(w->width())));
        CommandBar *bar = testAccess(*w).commandBar();
        QList<QToolButton *> shown;
        for (QToolButton *b : bar->findChildren<QToolButton *>())
            if (b->isVisible() && b->parentWidget()->objectName() == QLatin1String("commandGroup"))
                shown.append(b);
        QVERIFY(!shown.isEmpty());
        // At least one group has to be folded, or this width would not test folding at all.
        bool collapsed = false;
        for (CommandGroup *g : bar->findChildren<CommandGroup *>())
            collapsed = collapsed || g->isCollapsed();
        QVERIFY(collapsed);
        for (QToolButton *b : shown) {
            // The buttons have different parents, so their places are compared in the bar's
            // coordinates.
            const QRect r(b->mapTo(bar, QPoint()), b->size());
            // The size hint is the width at which the button's text and icon fit; anything less
            // would cut the label.
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text() + QStringLiteral(" is squeezed")));
            QVERIFY2(bar->rect().contains(r), qPrintable(b->text() + QStringLiteral(" runs off the bar")));
            for (QToolButton *other : shown)
                if (other != b)
                    QVERIFY2(!r.intersects(QRect(other->mapTo(bar, QPoint()), other->size())),
                             qPrintable(b->text() + QStringLiteral(" overlaps ") + other->text()));
        }
        // A collapsed group's button offers the group's commands.
        CommandGroup *folded = nullptr;
        for (CommandGroup *g : bar->findChildren<CommandGroup *>())
            if (g->isCollapsed())
                folded = g;
        QVERIFY(folded);
        QToolButton *groupButton = folded->collapsedButton();
        QVERIFY(groupButton->isVisible());
        // Emitted by hand, so a menu filled only on opening gets its actions without popping up
        // and waiting for the user.
        emit groupButton->menu()->aboutToShow();
        QVERIFY(!groupButton->menu()->actions().isEmpty());
        // Given room again, every group opens.
        w->resize(1600, 600);
        // Resizing may take effect late and the window system may grant a little less, so 1500 is
        // enough and is waited for.
        QTRY_VERIFY(w->width() >= 1500);
        // The bar's layout has to follow the new width before the groups are asked.
        QApplication::processEvents();
        for (CommandGroup *g : bar->findChildren<CommandGroup *>())
            QVERIFY2(!g->isCollapsed(), qPrintable(g->label()));
    }
};

// Supplies main() with the application object that widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
