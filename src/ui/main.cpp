#include "model/clock.h"
#include "model/document.h"
#include "ui/frmoptions.h"
#include "ui/mainwindow.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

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

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillgate"));
    QApplication::setOrganizationName(QStringLiteral("Veldmark"));
    QApplication::setApplicationVersion(QStringLiteral(QG_VERSION));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Project file to open."));
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Show a small sample workspace."));
    QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Use the dark theme."));
    QCommandLineOption shot(QStringLiteral("screenshot"), QStringLiteral("Save a picture of the window and quit."),
                            QStringLiteral("png"));
    QCommandLineOption shotPrefs(QStringLiteral("screenshot-preferences"),
                                 QStringLiteral("Save a picture of the Preferences dialog and quit."),
                                 QStringLiteral("png"));
    demo.setFlags(QCommandLineOption::HiddenFromHelp);
    shot.setFlags(QCommandLineOption::HiddenFromHelp);
    shotPrefs.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({demo, dark, shot, shotPrefs});
    parser.process(app);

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
    if (parser.isSet(demo)) {
        LoadDemo(window.Document());
        window.UpdateTabs(true);
        window.Dirty = false;
        window.UpdateCaption();
    }
    window.show();

    if (parser.isSet(shot)) {
        const QString file = parser.value(shot);
        QTimer::singleShot(800, &window, [&window, file] {
            window.grab().save(file);
            QApplication::quit();
        });
    }
    if (parser.isSet(shotPrefs)) {
        const QString file = parser.value(shotPrefs);
        auto *dialog = new qg::TFrmOptions(window.Settings.Options, &window);
        QTimer::singleShot(500, dialog, [dialog] { dialog->show(); });
        QTimer::singleShot(1200, dialog, [dialog, file] {
            dialog->grab().save(file);
            QApplication::quit();
        });
    }
    return app.exec();
}
