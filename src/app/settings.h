#pragma once
// The settings file "Quillgate.Settings": where it lives, the options record, and the load
// and save of every key.
//
// Location: beside the executable when a file of that name lies there (portable mode), else
// $XDG_CONFIG_HOME/Veldmark/Quillgate/ (default ~/.config/Veldmark/Quillgate/).
#include "app/inifile.h"
#include "file/filelock.h" // isExistingFile, isExistingFolder
#include "interchange/serverforms.h"
#include "model/users.h"

#include <QString>
#include <QStringList>
#include <array>

namespace qg {

// Folder paths end with "/".
QString getSettingsFolder();
QString getAppDataFolder(); // created when missing (a failure is not reported here)
QString getSettingsFileName();
QString getRibbonSettingsFileName(); // "Controls.settings" beside the settings file
// Whether the last getSettingsFolder found the settings file beside the executable.
bool portableMode();

// Tests move the executable's folder and the per-user configuration folder; an empty text
// restores the real one.
void setExecutableFolderForTesting(const QString &folder);
void setConfigFolderForTesting(const QString &folder);


struct QuillgateOptions {
    bool reopenLastFile = true;
    bool clickOnEmail = true;
    bool showStatusBar = true;
    bool allowColonUsername = false;
    int passwordSize = 10;
    bool passwordUpper = true;
    bool passwordLower = true;
    bool passwordNumbers = true;
    bool passwordSymbols = true;
    // Generated passwords leave out l, I, 1, O and 0, for passwords read aloud or printed.
    bool passwordNoLookAlikes = false;
    bool checkNewVersionStartup = true;
    bool lockOpenedFiles = false;
    int theme = 0; // 0 Automatic, 1 Light, 2 Dark
    bool passiveMode = false;
    bool hidePassOnStart = true;
    bool hidePassOnRestore = true;
    bool hidePassOnFocus = false;
    bool lockOnMinimize = true;
    // Minutes without input after which a protected file's window locks itself; 0 never.
    int idleLockMinutes = 0;
    // Seconds until a copied password leaves the clipboard; 0 keeps it.
    int clipboardClearDelay = 30;
    // bcrypt cost of new .htpasswd files, 4..31.
    int bcryptCost = 4;
    // Addresses of the update check and of the product's web page; read from the file, never
    // written, so a later default is not pinned by an old save.
    QString versionFileUrl = QStringLiteral("https://www.veldmark.com/quillgate/quillgate.upd");
    QString downloadPageUrl = QStringLiteral("https://www.veldmark.com/quillgate/download/");
    QString webPageUrl = QStringLiteral("https://www.veldmark.com/quillgate/");

    bool operator==(const QuillgateOptions &) const = default;
};

constexpr int kListColumnCount = 8;

struct ColumnSetting {
    int width = 0;
    int pos = 0;
    bool visible = true;
    bool operator==(const ColumnSetting &) const = default;
};

// "FrmMain": the main window's placement. Missing keys keep the values held before the read.
struct WindowPlacement {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int windowState = 0; // 0 normal, 1 minimised, 2 maximised
};
// Left and Top before any placement was read or stored: the window then centres itself.
constexpr int kPlacementUnset = -0x7FFFFFFF;
// Everything the settings load reads and the settings save writes.
struct AppSettings {
    QuillgateOptions options;
    int sortColumn = 0; // -1 unsorted
    bool sortDescending = false;
    bool hidePasswordsCommand = true;
    // Defaults for missing keys are the values held here before the load: the window puts
    // its columns' current widths and positions in first.
    std::array<ColumnSetting, kListColumnCount> columns{};
    QStringList recentFiles; // newest first
    // Read by the start-up actions.
    bool searchDown = false;
    QString lastLoadedFile;
    int lastTabIndex = -1;
    // "FrmMain"; written only once the window has given it a size.
    WindowPlacement placement{kPlacementUnset, kPlacementUnset, 0, 0, 0};

    // The Hide Passwords command starts checked when it was checked, or when the options
    // hide passwords at start.
    bool hidePasswordsChecked() const { return hidePasswordsCommand || options.hidePassOnStart; }
};

void loadSettings(const IniFile &ini, AppSettings &s);
// Rewrites every key in the save order into ini (other sections and keys are kept).
// Recent files that no longer exist are dropped.
void storeSettings(IniFile &ini, const AppSettings &s);
// Reads the file, stores, and writes it back; false with "Unable to write to <file>" when
// the file cannot be written, in which case the file on disk is left as it was.
[[nodiscard]] bool saveSettings(const QString &fileName, const AppSettings &s, QString *error = nullptr);
inline void loadSettings(const QString &fileName, AppSettings &s) { loadSettings(IniFile(fileName), s); }

void loadRecentFiles(const IniFile &ini, QStringList &recentNewestFirst);
void saveRecentFiles(IniFile &ini, const QStringList &recentNewestFirst);

// "MessageBox" / "WarningPassVisible": whether the export warns that passwords are readable.
bool readWarningPassVisible(const QString &fileName);
[[nodiscard]] bool writeWarningPassVisible(const QString &fileName, bool value, QString *error = nullptr);

// "TrustedCertificates": the FTPS server certificates the user chose to trust, as SHA-256
// fingerprint text under "host:port" (like SSH's known hosts, kept with the program's settings
// rather than in a project file). Empty when none is trusted for that server.
QString readTrustedCertificate(const QString &fileName, const QString &serverKey);
[[nodiscard]] bool writeTrustedCertificate(const QString &fileName, const QString &serverKey, const QString &fingerprint,
                                           QString *error = nullptr);

// "SshKeyFiles": the private key file an SFTP site logs in with, under "user@host:port" (see
// sshKeyFileKey). Kept here because the project file has no place for it, and a key file's path
// belongs to this computer rather than to the workspace. Empty when none is set; writing an
// empty path removes the entry.
QString readSshKeyFile(const QString &fileName, const QString &loginKey);
[[nodiscard]] bool writeSshKeyFile(const QString &fileName, const QString &loginKey, const QString &path,
                                   QString *error = nullptr);

// "ServerForms": the form a site's users are deployed in (see serverforms.h), under
// serverFormKey(site). Kept here because the project file has no place for it. A site without
// an entry is deployed as Apache's .htpasswd; writing that form removes the entry.
// The key names where the site deploys, so it survives renaming the site or the project file:
// "folder " + its local folder, else "ftp " + host[:port] + " " + remote folder, else
// "site " + its name; percent-encoded so any path makes a valid key.
QString serverFormKey(const Record &site);
ServerForm readSiteServerForm(const QString &fileName, const Record &site);
[[nodiscard]] bool writeSiteServerForm(const QString &fileName, const Record &site, ServerForm form,
                                       QString *error = nullptr);

void readWindowPlacement(const IniFile &ini, WindowPlacement &p);
void writeWindowPlacement(IniFile &ini, const WindowPlacement &p);

} // namespace qg
