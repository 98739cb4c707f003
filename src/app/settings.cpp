#include "app/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qg {

namespace {

QString gExeFolderForTesting;
QString gConfigFolderForTesting;
bool gPortable = false;

const QString kSettingsName = QStringLiteral("Quillgate.Settings");

QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString executableFolder()
{
    if (!gExeFolderForTesting.isEmpty())
        return withSlash(gExeFolderForTesting);
    if (QCoreApplication::instance())
        return withSlash(QCoreApplication::applicationDirPath());
    return withSlash(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
}

QString configFolder()
{
    if (!gConfigFolderForTesting.isEmpty())
        return withSlash(gConfigFolderForTesting);
    // Honours XDG_CONFIG_HOME (default ~/.config) and Qt's test mode.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return withSlash(folder.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : folder);
}

// Section and key names, kept in one place so load and save cannot drift apart.
const QString sGeneral = QStringLiteral("General");
const QString sMainList = QStringLiteral("MainList");
const QString sHtPasswrd = QStringLiteral("HtPasswrd");
const QString sPassword = QStringLiteral("Password");
const QString sFTP = QStringLiteral("FTP");
const QString sSecurity = QStringLiteral("Security");
const QString sColumns = QStringLiteral("Columns");
const QString sMru = QStringLiteral("MRU_Items");
const QString sMessageBox = QStringLiteral("MessageBox");
const QString sUpdate = QStringLiteral("Update");
const QString sFrmMain = QStringLiteral("FrmMain");

QString colKey(int n, const char *what)
{
    return QStringLiteral("Col") + QString::number(n) + QLatin1String(what);
}

} // namespace

void SetExecutableFolderForTesting(const QString &folder) { gExeFolderForTesting = folder; }
void SetConfigFolderForTesting(const QString &folder) { gConfigFolderForTesting = folder; }

QString GetSettingsFolder()
{
    const QString exe = executableFolder();
    gPortable = IsExistingFile(exe + kSettingsName);
    return gPortable ? exe : GetAppDataFolder();
}

QString GetAppDataFolder()
{
    if (gPortable)
        return executableFolder();
    const QString folder = configFolder() + QStringLiteral("Veldmark/Quillgate/");
    if (!IsExistingFolder(folder))
        QDir().mkpath(folder);
    return folder;
}

QString GetSettingsFileName() { return GetSettingsFolder() + kSettingsName; }

QString GetRibbonSettingsFileName() { return GetSettingsFolder() + QStringLiteral("Controls.settings"); }

bool PortableMode() { return gPortable; }

void LoadRecentFiles(const TIniFile &ini, QStringList &recent)
{
    recent.clear();
    const int count = int(ini.ReadSection(sMru).size());
    for (int i = 0; i < count; ++i) {
        // Key 0 is the oldest; each later one goes in front.
        recent.prepend(ini.ReadString(sMru, QString::number(i)).mid(1));
    }
}

void SaveRecentFiles(TIniFile &ini, const QStringList &recent)
{
    ini.EraseSection(sMru);
    int key = 0;
    for (qsizetype i = recent.size() - 1; i >= 0; --i)
        if (IsExistingFile(recent[i]))
            ini.WriteString(sMru, QString::number(key++), QLatin1Char('~') + recent[i]);
}

void LoadSettings(const TIniFile &ini, TAppSettings &s)
{
    TQuillgateOptions &o = s.Options;
    const TQuillgateOptions d;
    LoadRecentFiles(ini, s.RecentFiles);
    s.SortColumn = ini.ReadInteger(sMainList, QStringLiteral("LastColumn"), 0);
    s.SortDescending = ini.ReadInteger(sMainList, QStringLiteral("SortDir"), 0) != 0;
    for (int n = 0; n < kListColumnCount; ++n) {
        TColumnSetting &c = s.Columns[size_t(n)];
        c.Width = ini.ReadInteger(sColumns, colKey(n, "Width"), c.Width);
        c.Pos = ini.ReadInteger(sColumns, colKey(n, "Pos"), c.Pos);
        c.Visible = ini.ReadBool(sColumns, colKey(n, "Visible"), true);
    }
    o.ReopenLastFile = ini.ReadBool(sGeneral, QStringLiteral("ReopenLastFile"), d.ReopenLastFile);
    o.ClickOnEmail = ini.ReadBool(sMainList, QStringLiteral("ClickOnEmail"), d.ClickOnEmail);
    o.ShowStatusBar = ini.ReadBool(sGeneral, QStringLiteral("ShowStatusBar"), d.ShowStatusBar);
    o.LockOpenedFiles = ini.ReadBool(sGeneral, QStringLiteral("LockOpenedFiles"), d.LockOpenedFiles);
    o.AllowColonUsername = ini.ReadBool(sHtPasswrd, QStringLiteral("AllowColonUsername"), d.AllowColonUsername);
    o.PasswordUpper = ini.ReadBool(sPassword, QStringLiteral("PasswordUpper"), d.PasswordUpper);
    o.PasswordLower = ini.ReadBool(sPassword, QStringLiteral("PasswordLower"), d.PasswordLower);
    o.PasswordNumbers = ini.ReadBool(sPassword, QStringLiteral("PasswordNumbers"), d.PasswordNumbers);
    o.PasswordSymbols = ini.ReadBool(sPassword, QStringLiteral("PasswordSymbols"), d.PasswordSymbols);
    o.PasswordSize = ini.ReadInteger(sPassword, QStringLiteral("Size"), d.PasswordSize);
    if (o.PasswordSize < 5)
        o.PasswordSize = 10;
    o.Theme = ini.ReadInteger(sGeneral, QStringLiteral("Theme"), d.Theme);
    o.PassiveMode = ini.ReadBool(sFTP, QStringLiteral("PassiveMode"), d.PassiveMode);
    o.HidePassOnStart = ini.ReadBool(sSecurity, QStringLiteral("HidePassOnStart"), d.HidePassOnStart);
    o.HidePassOnRestore = ini.ReadBool(sSecurity, QStringLiteral("HidePassOnRestore"), d.HidePassOnRestore);
    o.HidePassOnFocus = ini.ReadBool(sSecurity, QStringLiteral("HidePassOnFocus"), d.HidePassOnFocus);
    o.LockOnMinimize = ini.ReadBool(sSecurity, QStringLiteral("LockOnMinimize"), d.LockOnMinimize);
    s.CmdHidePasswords = ini.ReadBool(sMainList, QStringLiteral("CmdHidePasswords"), true);

    o.ClipboardClearDelay = ini.ReadInteger(sSecurity, QStringLiteral("ClipboardClearDelay"), d.ClipboardClearDelay);
    if (o.ClipboardClearDelay < 0)
        o.ClipboardClearDelay = d.ClipboardClearDelay;
    o.BcryptCost = ini.ReadInteger(sHtPasswrd, QStringLiteral("BcryptCost"), d.BcryptCost);
    if (o.BcryptCost < 4 || o.BcryptCost > 31)
        o.BcryptCost = d.BcryptCost;
    o.VersionFileURL = ini.ReadString(sUpdate, QStringLiteral("VersionFileURL"), d.VersionFileURL);
    o.DownloadPageURL = ini.ReadString(sUpdate, QStringLiteral("DownloadPageURL"), d.DownloadPageURL);
    o.WebPageURL = ini.ReadString(sUpdate, QStringLiteral("WebPageURL"), d.WebPageURL);

    // The start-up actions' keys.
    o.CheckNewVersionStartup =
        ini.ReadBool(sGeneral, QStringLiteral("CheckNewVersionStartup"), d.CheckNewVersionStartup);
    s.SearchDown = ini.ReadBool(sGeneral, QStringLiteral("SearchDown"), false);
    s.LastLoadedFile = ini.ReadString(sGeneral, QStringLiteral("LastLoadedFile"));
    s.LastTabIndex = ini.ReadInteger(sGeneral, QStringLiteral("LastTabIndex"), -1);
    ReadWindowPlacement(ini, s.Placement);
}

void StoreSettings(TIniFile &ini, const TAppSettings &s)
{
    const TQuillgateOptions &o = s.Options;
    ini.WriteInteger(sMainList, QStringLiteral("LastColumn"), s.SortColumn);
    ini.WriteInteger(sMainList, QStringLiteral("SortDir"), s.SortDescending ? 1 : 0);
    ini.WriteBool(sMainList, QStringLiteral("CmdHidePasswords"), s.CmdHidePasswords);
    SaveRecentFiles(ini, s.RecentFiles);
    for (int n = 0; n < kListColumnCount; ++n) {
        const TColumnSetting &c = s.Columns[size_t(n)];
        ini.WriteInteger(sColumns, colKey(n, "Width"), c.Width);
        ini.WriteInteger(sColumns, colKey(n, "Pos"), c.Pos);
        ini.WriteBool(sColumns, colKey(n, "Visible"), c.Visible);
    }
    ini.WriteBool(sMainList, QStringLiteral("ClickOnEmail"), o.ClickOnEmail);
    ini.WriteBool(sGeneral, QStringLiteral("ReopenLastFile"), o.ReopenLastFile);
    ini.WriteBool(sGeneral, QStringLiteral("ShowStatusBar"), o.ShowStatusBar);
    ini.WriteBool(sGeneral, QStringLiteral("SearchDown"), s.SearchDown);
    ini.WriteBool(sGeneral, QStringLiteral("CheckNewVersionStartup"), o.CheckNewVersionStartup);
    ini.WriteBool(sGeneral, QStringLiteral("LockOpenedFiles"), o.LockOpenedFiles);
    ini.WriteString(sGeneral, QStringLiteral("LastLoadedFile"), s.LastLoadedFile);
    ini.WriteInteger(sGeneral, QStringLiteral("LastTabIndex"), s.LastTabIndex);
    ini.WriteBool(sHtPasswrd, QStringLiteral("AllowColonUsername"), o.AllowColonUsername);
    ini.WriteInteger(sPassword, QStringLiteral("Size"), o.PasswordSize);
    ini.WriteBool(sPassword, QStringLiteral("PasswordUpper"), o.PasswordUpper);
    ini.WriteBool(sPassword, QStringLiteral("PasswordLower"), o.PasswordLower);
    ini.WriteBool(sPassword, QStringLiteral("PasswordNumbers"), o.PasswordNumbers);
    ini.WriteBool(sPassword, QStringLiteral("PasswordSymbols"), o.PasswordSymbols);
    ini.WriteInteger(sGeneral, QStringLiteral("Theme"), o.Theme);
    ini.WriteBool(sFTP, QStringLiteral("PassiveMode"), o.PassiveMode);
    ini.WriteBool(sSecurity, QStringLiteral("HidePassOnStart"), o.HidePassOnStart);
    ini.WriteBool(sSecurity, QStringLiteral("HidePassOnRestore"), o.HidePassOnRestore);
    ini.WriteBool(sSecurity, QStringLiteral("HidePassOnFocus"), o.HidePassOnFocus);
    ini.WriteBool(sSecurity, QStringLiteral("LockOnMinimize"), o.LockOnMinimize);
    ini.WriteInteger(sSecurity, QStringLiteral("ClipboardClearDelay"), o.ClipboardClearDelay);
    ini.WriteInteger(sHtPasswrd, QStringLiteral("BcryptCost"), o.BcryptCost);
    if (s.Placement.Width > 0 && s.Placement.Height > 0)
        WriteWindowPlacement(ini, s.Placement);
}

bool SaveSettings(const QString &fileName, const TAppSettings &s, QString *error)
{
    TIniFile ini(fileName);
    StoreSettings(ini, s);
    return ini.UpdateFile(error);
}

bool ReadWarningPassVisible(const QString &fileName)
{
    return TIniFile(fileName).ReadBool(sMessageBox, QStringLiteral("WarningPassVisible"), true);
}

bool WriteWarningPassVisible(const QString &fileName, bool value, QString *error)
{
    TIniFile ini(fileName);
    ini.WriteBool(sMessageBox, QStringLiteral("WarningPassVisible"), value);
    return ini.UpdateFile(error);
}

void ReadWindowPlacement(const TIniFile &ini, TWindowPlacement &p)
{
    p.Left = ini.ReadInteger(sFrmMain, QStringLiteral("Left"), p.Left);
    p.Top = ini.ReadInteger(sFrmMain, QStringLiteral("Top"), p.Top);
    p.Width = ini.ReadInteger(sFrmMain, QStringLiteral("Width"), p.Width);
    p.Height = ini.ReadInteger(sFrmMain, QStringLiteral("Height"), p.Height);
    p.WindowState = ini.ReadInteger(sFrmMain, QStringLiteral("WindowState"), p.WindowState);
}

void WriteWindowPlacement(TIniFile &ini, const TWindowPlacement &p)
{
    ini.WriteInteger(sFrmMain, QStringLiteral("Left"), p.Left);
    ini.WriteInteger(sFrmMain, QStringLiteral("Top"), p.Top);
    ini.WriteInteger(sFrmMain, QStringLiteral("Width"), p.Width);
    ini.WriteInteger(sFrmMain, QStringLiteral("Height"), p.Height);
    ini.WriteInteger(sFrmMain, QStringLiteral("WindowState"), p.WindowState);
}

} // namespace qg
