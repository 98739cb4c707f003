#include "model/clock.h"
#include "app/singleinstance.h"
#include "model/document.h"
#include "ui/frmoptions.h"
#include "ui/mainwindow.h"
#include "ui/theme.h"

#include <QApplication>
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
void LoadDemo(qg::TDocument *doc) {
    using qg::DateToDateTime;
    const QDate today = qg::Clock::Today();
    doc->BeginUpdate();
    doc->Clear();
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
        qg::TNode *site = doc->AddSite(QString::fromUtf8(s.site), QStringLiteral("/var/www/protected"));
        for (const U &u : s.users) {
            qg::TUsers &d = doc->AddUserNode(site)->Data;
            d.Username = QString::fromUtf8(u.user);
            d.Password = QString::fromUtf8(u.pass);
            d.Name = QString::fromUtf8(u.name);
            d.Email = QString::fromUtf8(u.email);
            d.Comments = QString::fromUtf8(u.notes);
            d.Disabled = u.disabled;
            d.NeverExpires = u.expires == 0;
            d.ExpiresOn = u.expires ? DateToDateTime(today.addDays(u.expires)) : 0;
            d.CreatedOn = DateToDateTime(today.addDays(-u.created));
        }
        doc->SetExpanded(site, true);
    }
    doc->EndUpdate();
}

// SIGTERM (log-out, kill) closes the window the normal way, so the settings are written and
// the locks let go. The handler only writes a byte; the window closes on the event loop.
int gTermPipe[2] = {-1, -1};

void OnTerm(int) {
    const char b = 1;
    (void)!::write(gTermPipe[1], &b, 1);
}

void CloseOnTerm(QWidget *window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gTermPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(gTermPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char b;
        (void)!::read(gTermPipe[0], &b, 1);
        window->close();
    });
    struct sigaction sa {};
    sa.sa_handler = OnTerm;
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

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Project file to open."));
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Show a small sample workspace."));
    QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Use the dark theme."));
    QCommandLineOption shot(QStringLiteral("screenshot"), QStringLiteral("Save a picture of the window and quit."),
                            QStringLiteral("png"));
    // For scripted checks of the running program: the window title, rewritten on every change.
    QCommandLineOption titleFile(QStringLiteral("title-file"), QStringLiteral("Keep the window title in a file."),
                                 QStringLiteral("path"));
    QCommandLineOption shotPrefs(QStringLiteral("screenshot-preferences"),
                                 QStringLiteral("Save a picture of the Preferences dialog and quit."),
                                 QStringLiteral("png"));
    demo.setFlags(QCommandLineOption::HiddenFromHelp);
    shot.setFlags(QCommandLineOption::HiddenFromHelp);
    titleFile.setFlags(QCommandLineOption::HiddenFromHelp);
    shotPrefs.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({demo, dark, shot, titleFile, shotPrefs});
    parser.process(app);

    // A path given relative to where the program was started means the file there.
    QString file = parser.positionalArguments().value(0);
    if (!file.isEmpty() && QFileInfo(file).isRelative())
        file = QFileInfo(file).absoluteFilePath();

    const bool pictureOnly = parser.isSet(shot) || parser.isSet(demo) || parser.isSet(shotPrefs);
    qg::TSingleInstance instance;
    if (!pictureOnly && !instance.TryBecomeFirst()) {
        (void)instance.HandOver(file);
        return 0;
    }

    qg::TAppSettings settings;
    if (!parser.isSet(shot) && !parser.isSet(shotPrefs)) // pictures show the defaults
        qg::LoadSettings(qg::GetSettingsFileName(), settings);
    if (parser.isSet(dark))
        settings.Options.Theme = 2;
    const bool desktopDark =
        qg::TTheme::DesktopPreference(QApplication::palette()) == qg::TThemeKind::Dark || parser.isSet(dark);
    qg::TMainOptions options = qg::TMainOptions::From(settings, desktopDark);
    if (parser.isSet(dark))
        options.DarkTheme = true;
    if (parser.isSet(demo)) // the sample shows its passwords and their strength colours
        options.HidePasswords = false;
    qg::TFrmMain window(nullptr, options);
    window.Settings = settings;
    window.LoadRecentFiles();
    window.ApplyViewSettings();
    if (parser.isSet(titleFile)) {
        const QString path = parser.value(titleFile);
        auto write = [&window, path] {
            QSaveFile f(path);
            if (f.open(QIODevice::WriteOnly)) {
                f.write(window.windowTitle().toUtf8() + '\n');
                (void)f.commit();
            }
        };
        QObject::connect(&window, &QWidget::windowTitleChanged, &window, write);
        write();
    }
    if (parser.isSet(demo)) {
        LoadDemo(window.Document());
        window.UpdateTabs(true);
        window.Dirty = false;
        window.UpdateCaption();
        window.SettingsSaved = true; // the sample leaves the user's settings alone
    }
    instance.OnActivate = [&window] { window.ActivateFromSecondInstance(); };
    instance.OnFile = [&window](const QString &path) { window.OpenHandedOverFile(path); };
    window.show();
    CloseOnTerm(&window);

    if (parser.isSet(shot)) {
        const QString png = parser.value(shot);
        QTimer::singleShot(800, &window, [&window, png] {
            window.grab().save(png);
            window.Dirty = false;
            window.SettingsSaved = true;
            QApplication::quit();
        });
    } else if (parser.isSet(shotPrefs)) {
        const QString png = parser.value(shotPrefs);
        window.SettingsSaved = true;
        auto *dialog = new qg::TFrmOptions(window.Settings.Options, &window);
        QTimer::singleShot(500, dialog, [dialog] { dialog->show(); });
        QTimer::singleShot(1200, dialog, [dialog, png] {
            dialog->grab().save(png);
            QApplication::quit();
        });
    } else if (!parser.isSet(demo)) {
        window.CommandLineFile = file;
        window.PostStartupActions();
    }
    const int rc = app.exec();
    instance.Release();
    return rc;
}
