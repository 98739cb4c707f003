#pragma once
// The settings file "Quillgate.Settings": where it lives, the options record, and the load
// and save of every key.
//
// Location: beside the executable when a file of that name lies there (portable mode), else
// $XDG_CONFIG_HOME/Veldmark/Quillgate/ (default ~/.config/Veldmark/Quillgate/).
#include "app/inifile.h"
#include "file/filelock.h" // IsExistingFile, IsExistingFolder

#include <QString>
#include <QStringList>
#include <array>

namespace qg {

// Folder paths end with "/".
QString GetSettingsFolder();
QString GetAppDataFolder(); // created when missing (a failure is not reported here)
QString GetSettingsFileName();
QString GetRibbonSettingsFileName(); // "Controls.settings" beside the settings file
// Whether the last GetSettingsFolder found the settings file beside the executable.
bool PortableMode();

// Tests move the executable's folder and the per-user configuration folder; an empty text
// restores the real one.
void SetExecutableFolderForTesting(const QString &folder);
void SetConfigFolderForTesting(const QString &folder);


struct TQuillgateOptions {
    bool ReopenLastFile = true;
    bool ClickOnEmail = true;
    bool ShowStatusBar = true;
    bool AllowColonUsername = false;
    int PasswordSize = 10;
    bool PasswordUpper = true;
    bool PasswordLower = true;
    bool PasswordNumbers = true;
    bool PasswordSymbols = true;
    bool CheckNewVersionStartup = true;
    bool LockOpenedFiles = false;
    int Theme = 0; // 0 Automatic, 1 Light, 2 Dark
    bool PassiveMode = false;
    bool HidePassOnStart = true;
    bool HidePassOnRestore = true;
    bool HidePassOnFocus = false;
    bool LockOnMinimize = true;
    // Seconds until a copied password leaves the clipboard; 0 keeps it.
    int ClipboardClearDelay = 30;
    // bcrypt cost of new .htpasswd files, 4..31.
    int BcryptCost = 4;
    // Addresses of the update check and of the product's web page; read from the file, never
    // written, so a later default is not pinned by an old save.
    QString VersionFileURL = QStringLiteral("https://www.veldmark.com/quillgate/quillgate.upd");
    QString DownloadPageURL = QStringLiteral("https://www.veldmark.com/quillgate/download/");
    QString WebPageURL = QStringLiteral("https://www.veldmark.com/quillgate/");

    bool operator==(const TQuillgateOptions &) const = default;
};

constexpr int kListColumnCount = 8;

struct TColumnSetting {
    int Width = 0;
    int Pos = 0;
    bool Visible = true;
    bool operator==(const TColumnSetting &) const = default;
};

// "FrmMain": the main window's placement. Missing keys keep the values held before the read.
struct TWindowPlacement {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int WindowState = 0; // 0 normal, 1 minimised, 2 maximised
};
// Left and Top before any placement was read or stored: the window then centres itself.
constexpr int kPlacementUnset = -0x7FFFFFFF;
// Everything the settings load reads and the settings save writes.
struct TAppSettings {
    TQuillgateOptions Options;
    int SortColumn = 0; // -1 unsorted
    bool SortDescending = false;
    bool CmdHidePasswords = true;
    // Defaults for missing keys are the values held here before the load: the window puts
    // its columns' current widths and positions in first.
    std::array<TColumnSetting, kListColumnCount> Columns{};
    QStringList RecentFiles; // newest first
    // Read by the start-up actions.
    bool SearchDown = false;
    QString LastLoadedFile;
    int LastTabIndex = -1;
    // "FrmMain"; written only once the window has given it a size.
    TWindowPlacement Placement{kPlacementUnset, kPlacementUnset, 0, 0, 0};

    // The Hide Passwords command starts checked when it was checked, or when the options
    // hide passwords at start.
    bool HidePasswordsChecked() const { return CmdHidePasswords || Options.HidePassOnStart; }
};

void LoadSettings(const TIniFile &ini, TAppSettings &s);
// Rewrites every key in the save order into ini (other sections and keys are kept).
// Recent files that no longer exist are dropped.
void StoreSettings(TIniFile &ini, const TAppSettings &s);
// Reads the file, stores, and writes it back; false with "Unable to write to <file>" when
// the file cannot be written, in which case the file on disk is left as it was.
[[nodiscard]] bool SaveSettings(const QString &fileName, const TAppSettings &s, QString *error = nullptr);
inline void LoadSettings(const QString &fileName, TAppSettings &s) { LoadSettings(TIniFile(fileName), s); }

void LoadRecentFiles(const TIniFile &ini, QStringList &recentNewestFirst);
void SaveRecentFiles(TIniFile &ini, const QStringList &recentNewestFirst);

// "MessageBox" / "WarningPassVisible": whether the export warns that passwords are readable.
bool ReadWarningPassVisible(const QString &fileName);
[[nodiscard]] bool WriteWarningPassVisible(const QString &fileName, bool value, QString *error = nullptr);

void ReadWindowPlacement(const TIniFile &ini, TWindowPlacement &p);
void WriteWindowPlacement(TIniFile &ini, const TWindowPlacement &p);

} // namespace qg
