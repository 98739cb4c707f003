#include "model/clock.h"
#include "app/singleinstance.h"
#include "model/document.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/mainwindow/commandnames.h"
#include "ui/mainwindow/filecommands.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/common/translations.h"
#include "ui/style/theme.h"

#include <QAction>
#include <QApplication>
#include <QWindow>
#include <QComboBox>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A small workspace to look at: a few sites with users in every state the list can show.
void loadDemo(qg::Document *doc) {
    using qg::dateToDateTime;
    const QDate today = qg::Clock::today();
    doc->beginUpdate();
    doc->clear();
    struct U {
        const char *user, *pass, *name, *email, *notes;
        bool disabled;
        int expires; // days from today; 0: never
        int created; // days ago
    };
    const struct {
        const char *site;
        std::initializer_list<U> users;
    } sites[] = {
        {"www.example.org",
         {{"joanna", "Tr1cky!Bridge#42", "Joanna Veldman", "joanna@example.org", "Editor\r\nSince the relaunch", false,
           0, 420},
          {"anne", "anne", "Anne Marsh", "anne@example.org", "", false, 30, 90},
          {"marco", "Summer2024", "Marco Diaz", "https://marco.example.net", "Annual review due", false, -3, 400},
          {"guest", "guest123", "Guest account", "", "Read only", true, 0, 12}}},
        {"intranet.veldmark.net",
         {{"admin", "c7#Lq9!vR2$wX8&m", "Site administrator", "it@veldmark.net", "Full access", false, 0, 800},
          {"backup", "Backup-Agent-7", "Backup agent", "", "", false, 365, 200},
          {"temp.contractor", "qwerty", "Contractor", "contractor@agency.example", "Until the project ends", true, 10,
           40}}},
        {"shop.example.com", {{"orders", "Or!ders#2024x", "Order desk", "orders@shop.example.com", "", false, 0, 60}}},
    };
    for (const auto &s : sites) {
        qg::Node *site = doc->addSite(QString::fromUtf8(s.site), QStringLiteral("/var/www/protected"));
        for (const U &u : s.users) {
            qg::Record &d = doc->addUserNode(site)->data;
            d.username = QString::fromUtf8(u.user);
            d.password = QString::fromUtf8(u.pass);
            d.name = QString::fromUtf8(u.name);
            d.email = QString::fromUtf8(u.email);
            d.comments = QString::fromUtf8(u.notes);
            d.disabled = u.disabled;
            d.neverExpires = u.expires == 0;
            d.expiresOn = u.expires ? dateToDateTime(today.addDays(u.expires)) : 0;
            d.createdOn = dateToDateTime(today.addDays(-u.created));
        }
        doc->setExpanded(site, true);
    }
    doc->endUpdate();
}

// SIGTERM (log-out, kill) closes the window the normal way, so the settings are written and
// the locks let go. The handler only writes a byte; the window closes on the event loop.
int gTermPipe[2] = {-1, -1};

void onTerm(int) {
    const char b = 1;
    (void)!::write(gTermPipe[1], &b, 1);
}

void closeOnTerm(QWidget *window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gTermPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(gTermPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char b;
        (void)!::read(gTermPipe[0], &b, 1);
        window->close();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillgate"));
    QApplication::setOrganizationName(QStringLiteral("Veldmark"));
    QApplication::setApplicationVersion(QStringLiteral(QG_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quillgate"));
    // The window speaks the user's language; the command line's help below stays English.
    qg::installTranslations();

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Project file to open."));
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Show a small sample workspace."));
    QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Use the dark theme."));
    QCommandLineOption shot(QStringLiteral("screenshot"), QStringLiteral("Save a picture of the window and quit."),
                            QStringLiteral("png"));
    // For scripted checks of the running program: the window title, rewritten on every change.
    QCommandLineOption titleFile(QStringLiteral("title-file"), QStringLiteral("Keep the window title in a file."),
                                 QStringLiteral("path"));
    // For scripted checks: a command (by its object name) run once the start-up has opened the file.
    QCommandLineOption runCommand(QStringLiteral("run-command"), QStringLiteral("Run a command after the start."),
                                  QStringLiteral("name"));
    QCommandLineOption shotPrefs(QStringLiteral("screenshot-preferences"),
                                 QStringLiteral("Save a picture of the Preferences dialog and quit."),
                                 QStringLiteral("png"));
    // For pictures: the window's size, and a switch to the dark theme in Preferences after the start.
    QCommandLineOption shotSize(QStringLiteral("window-size"), QStringLiteral("Size of the window."),
                                QStringLiteral("WxH"));
    QCommandLineOption switchDark(QStringLiteral("switch-dark"),
                                  QStringLiteral("Switch to the dark theme in Preferences once shown."));
    shotSize.setFlags(QCommandLineOption::HiddenFromHelp);
    switchDark.setFlags(QCommandLineOption::HiddenFromHelp);
    demo.setFlags(QCommandLineOption::HiddenFromHelp);
    shot.setFlags(QCommandLineOption::HiddenFromHelp);
    titleFile.setFlags(QCommandLineOption::HiddenFromHelp);
    runCommand.setFlags(QCommandLineOption::HiddenFromHelp);
    shotPrefs.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({demo, dark, shot, titleFile, runCommand, shotPrefs, shotSize, switchDark});
    parser.process(app);

    // A path given relative to where the program was started means the file there.
    QString file = parser.positionalArguments().value(0);
    if (!file.isEmpty() && QFileInfo(file).isRelative())
        file = QFileInfo(file).absoluteFilePath();

    const bool pictureOnly = parser.isSet(shot) || parser.isSet(demo) || parser.isSet(shotPrefs);
    qg::SingleInstance instance;
    // A first instance that cannot be reached (its lock held, nobody listening) gets nothing, and
    // one that does not answer within a few seconds hangs; this start then opens a window of its
    // own, where the file's lock still guards the file.
    if (!pictureOnly && !instance.tryBecomeFirst() &&
        instance.handOver(file, 4000) == qg::SingleInstance::HandOver::Delivered)
        return 0;

    qg::AppSettings settings;
    if (!parser.isSet(shot) && !parser.isSet(shotPrefs)) // pictures show the defaults
        qg::loadSettings(qg::getSettingsFileName(), settings);
    if (parser.isSet(dark))
        settings.options.theme = 2;
    const bool desktopDark =
        qg::Theme::desktopPreference(QApplication::palette()) == qg::ThemeKind::Dark || parser.isSet(dark);
    qg::MainOptions options = qg::MainOptions::from(settings, desktopDark);
    if (parser.isSet(dark))
        options.darkTheme = true;
    if (parser.isSet(demo)) // the sample shows its passwords and their strength colours
        options.hidePasswords = false;
    qg::MainWindow window(nullptr, options);
    window.setSettings(settings);
    window.loadRecentFiles();
    window.applyViewSettings();
    if (parser.isSet(titleFile)) {
        const QString path = parser.value(titleFile);
        // A second line names the window in front of it (a dialog, a question, a log window).
        auto write = [&window, path] {
            QSaveFile f(path);
            if (f.open(QIODevice::WriteOnly)) {
                f.write(window.windowTitle().toUtf8() + '\n');
                const QWidget *front = QApplication::activeWindow();
                if (front && front != &window)
                    f.write(front->windowTitle().toUtf8() + '\n');
                (void)f.commit();
            }
        };
        QObject::connect(&window, &QWidget::windowTitleChanged, &window, write);
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &window, write);
        write();
    }
    if (parser.isSet(demo)) {
        loadDemo(window.document());
        window.updateSiteTabs(true);
        window.setDirty(false);
        window.updateCaption();
        window.leaveSettingsAlone(); // the sample leaves the user's settings alone
    }
    if (parser.isSet(shotSize)) {
        const QStringList wh = parser.value(shotSize).split(QLatin1Char('x'));
        if (wh.size() == 2)
            window.resize(wh[0].toInt(), wh[1].toInt());
    }
    instance.onActivate = [&window] { window.activateFromSecondInstance(); };
    instance.onFile = [&window](const QString &path) { window.files()->openHandedOverFile(path); };
    // A question, a dialog or a background run still open keeps an event loop (and maybe a
    // window) of its own running: the closed main window ends them all, so the process ends.
    QObject::connect(&window, &qg::MainWindow::closed, &app, [] { QCoreApplication::exit(0); });
    window.show();
    closeOnTerm(&window);

    if (parser.isSet(switchDark)) {
        // The same path as a user's: the Preferences command, the Theme list, OK.
        QTimer::singleShot(200, &window, [&window] {
            auto *poll = new QTimer(&window);
            QObject::connect(poll, &QTimer::timeout, poll, [poll] {
                if (auto *d = qobject_cast<qg::PreferencesDialog *>(QApplication::activeModalWidget())) {
                    poll->deleteLater();
                    if (auto *theme = d->findChild<QComboBox *>(QStringLiteral("themeCombo")))
                        theme->setCurrentIndex(2);
                    d->accept();
                }
            });
            poll->start(20);
            if (auto *preferences = window.findChild<QAction *>(QLatin1String(qg::CommandName::Preferences)))
                preferences->trigger();
        });
    }
    if (parser.isSet(shot)) {
        const QString png = parser.value(shot);
        QTimer::singleShot(parser.isSet(switchDark) ? 1500 : 800, &window, [&window, png] {
            window.grab().save(png);
            window.setDirty(false);
            window.leaveSettingsAlone();
            QApplication::quit();
        });
    } else if (parser.isSet(shotPrefs)) {
        const QString png = parser.value(shotPrefs);
        window.leaveSettingsAlone();
        auto *dialog = new qg::PreferencesDialog(window.settings().options, &window);
        QTimer::singleShot(500, dialog, [dialog] { dialog->show(); });
        QTimer::singleShot(1200, dialog, [dialog, png] {
            dialog->grab().save(png);
            QApplication::quit();
        });
    } else if (!parser.isSet(demo)) {
        window.setCommandLineFile(file);
        if (!parser.isSet(runCommand)) {
            window.postStartupActions();
        } else {
            const QString name = parser.value(runCommand);
            QTimer::singleShot(0, &window, [&window, name] {
                window.startupActions();
                if (auto *command = window.findChild<QAction *>(name))
                    command->trigger();
            });
        }
    }
    const int rc = app.exec();
    instance.release();
    return rc;
}
