/*
 * Works out where the settings live and moves them between the INI file and AppSettings.
 * getSettingsFolder chooses between the program's own folder and the user's configuration folder
 * and records the choice in gPortable, which getAppDataFolder and portableMode read. loadSettings
 * and storeSettings work on an IniFile in memory and have to agree on sections and keys;
 * saveSettings adds the file around storeSettings. The password warning, certificates, SSH key
 * files and server forms bypass AppSettings: their functions open the file anew on each call and
 * handle a single entry.
 */
#include "app/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace qg {

namespace {

// When set, these two folders take the place of the real ones; an empty string brings the normal
// lookup back.
QString gExeFolderForTesting;
QString gConfigFolderForTesting;
// False until getSettingsFolder has run, and worked out again on each of its calls.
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
    // applicationDirPath needs an application object. Before one exists, the link /proc/self/exe
    // is resolved and canonicalPath gives the folder of the program it points to.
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
    // An empty folder has to be caught here, because withSlash would turn it into the root folder.
    return withSlash(folder.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : folder);
}

// Section and key names, kept in one place so load and save cannot drift apart.
const QString generalSection = QStringLiteral("General");
const QString mainListSection = QStringLiteral("MainList");
// Stored files carry this exact spelling; changing it would make their values unreachable and
// bring the defaults back.
const QString htpasswdSection = QStringLiteral("HtPasswrd");
const QString passwordSection = QStringLiteral("Password");
const QString ftpSection = QStringLiteral("FTP");
const QString securitySection = QStringLiteral("Security");
const QString columnsSection = QStringLiteral("Columns");
const QString mruSection = QStringLiteral("MRU_Items");
const QString messageBoxSection = QStringLiteral("MessageBox");
const QString updateSection = QStringLiteral("Update");
const QString mainWindowSection = QStringLiteral("FrmMain");
// The keys in this section and the next two are not fixed names: each is made from a server, a
// login or a site.
const QString trustedCertificatesSection = QStringLiteral("TrustedCertificates");
const QString sshKeyFilesSection = QStringLiteral("SshKeyFiles");
const QString serverFormsSection = QStringLiteral("ServerForms");

// For column 3 and "Width" this gives Col3Width.
QString colKey(int n, const char *what)
{
    return QStringLiteral("Col") + QString::number(n) + QLatin1String(what);
}

} // namespace

void setExecutableFolderForTesting(const QString &folder) { gExeFolderForTesting = folder; }
void setConfigFolderForTesting(const QString &folder) { gConfigFolderForTesting = folder; }

QString getSettingsFolder()
{
    const QString exe = executableFolder();
    // The flag has to be set before getAppDataFolder is called, since that returns the program's
    // folder while it is true. A settings file beside the program is what turns portable mode on.
    gPortable = isExistingFile(exe + kSettingsName);
    return gPortable ? exe : getAppDataFolder();
}

QString getAppDataFolder()
{
    if (gPortable)
        return executableFolder();
    const QString folder = configFolder() + QStringLiteral("Veldmark/Quillgate/");
    if (!isExistingFolder(folder))
        QDir().mkpath(folder);
    return folder;
}

QString getSettingsFileName() { return getSettingsFolder() + kSettingsName; }

QString getRibbonSettingsFileName() { return getSettingsFolder() + QStringLiteral("Controls.settings"); }

bool portableMode() { return gPortable; }

void loadRecentFiles(const IniFile &ini, QStringList &recent)
{
    recent.clear();
    // The number of keys sets the range, so they have to run from 0 without a gap, as
    // saveRecentFiles writes them. mid(1) below takes off the ~ put in front of each path.
    const int count = int(ini.readSection(mruSection).size());
    for (int i = 0; i < count; ++i) {
        // Key 0 is the oldest; each later one goes in front.
        recent.prepend(ini.readString(mruSection, QString::number(i)).mid(1));
    }
}

void saveRecentFiles(IniFile &ini, const QStringList &recent)
{
    // Erasing first keeps old entries from outliving a shorter list. The list c, b, a, newest
    // first, is stored as 0=~a, 1=~b, 2=~c; if b no longer exists, c gets key 1, because the
    // number moves on only for a path that is written.
    ini.eraseSection(mruSection);
    int key = 0;
    for (qsizetype i = recent.size() - 1; i >= 0; --i)
        if (isExistingFile(recent[i]))
            ini.writeString(mruSection, QString::number(key++), QLatin1Char('~') + recent[i]);
}

void loadSettings(const IniFile &ini, AppSettings &s)
{
    QuillgateOptions &o = s.options;
    // Options fall back to these fresh defaults and not to what s already holds, so a key absent
    // from the file resets its option.
    const QuillgateOptions d;
    loadRecentFiles(ini, s.recentFiles);
    s.sortColumn = ini.readInteger(mainListSection, QStringLiteral("LastColumn"), 0);
    s.sortDescending = ini.readInteger(mainListSection, QStringLiteral("SortDir"), 0) != 0;
    for (int n = 0; n < kListColumnCount; ++n) {
        ColumnSetting &c = s.columns[size_t(n)];
        // Width and position, unlike the options, fall back to the values s came in with.
        c.width = ini.readInteger(columnsSection, colKey(n, "Width"), c.width);
        c.pos = ini.readInteger(columnsSection, colKey(n, "Pos"), c.pos);
        c.visible = ini.readBool(columnsSection, colKey(n, "Visible"), true);
    }
    o.reopenLastFile = ini.readBool(generalSection, QStringLiteral("ReopenLastFile"), d.reopenLastFile);
    o.clickOnEmail = ini.readBool(mainListSection, QStringLiteral("ClickOnEmail"), d.clickOnEmail);
    o.showStatusBar = ini.readBool(generalSection, QStringLiteral("ShowStatusBar"), d.showStatusBar);
    o.lockOpenedFiles = ini.readBool(generalSection, QStringLiteral("LockOpenedFiles"), d.lockOpenedFiles);
    o.allowColonUsername = ini.readBool(htpasswdSection, QStringLiteral("AllowColonUsername"), d.allowColonUsername);
    o.passwordUpper = ini.readBool(passwordSection, QStringLiteral("PasswordUpper"), d.passwordUpper);
    o.passwordLower = ini.readBool(passwordSection, QStringLiteral("PasswordLower"), d.passwordLower);
    o.passwordNumbers = ini.readBool(passwordSection, QStringLiteral("PasswordNumbers"), d.passwordNumbers);
    o.passwordSymbols = ini.readBool(passwordSection, QStringLiteral("PasswordSymbols"), d.passwordSymbols);
    o.passwordNoLookAlikes = ini.readBool(passwordSection, QStringLiteral("NoLookAlikes"), d.passwordNoLookAlikes);
    o.passwordSize = ini.readInteger(passwordSection, QStringLiteral("Size"), d.passwordSize);
    // Anything under 5 becomes 10, whatever the default in d is; 5 itself is kept.
    if (o.passwordSize < 5)
        o.passwordSize = 10;
    o.theme = ini.readInteger(generalSection, QStringLiteral("Theme"), d.theme);
    o.passiveMode = ini.readBool(ftpSection, QStringLiteral("PassiveMode"), d.passiveMode);
    o.hidePassOnStart = ini.readBool(securitySection, QStringLiteral("HidePassOnStart"), d.hidePassOnStart);
    o.hidePassOnRestore = ini.readBool(securitySection, QStringLiteral("HidePassOnRestore"), d.hidePassOnRestore);
    o.hidePassOnFocus = ini.readBool(securitySection, QStringLiteral("HidePassOnFocus"), d.hidePassOnFocus);
    o.lockOnMinimize = ini.readBool(securitySection, QStringLiteral("LockOnMinimize"), d.lockOnMinimize);
    o.idleLockMinutes = ini.readInteger(securitySection, QStringLiteral("IdleLockMinutes"), d.idleLockMinutes);
    // Zero is accepted here and for the clipboard delay below; only a negative number gives the
    // default.
    if (o.idleLockMinutes < 0)
        o.idleLockMinutes = d.idleLockMinutes;
    s.hidePasswordsCommand = ini.readBool(mainListSection, QStringLiteral("CmdHidePasswords"), true);

    o.clipboardClearDelay = ini.readInteger(securitySection, QStringLiteral("ClipboardClearDelay"), d.clipboardClearDelay);
    if (o.clipboardClearDelay < 0)
        o.clipboardClearDelay = d.clipboardClearDelay;
    o.bcryptCost = ini.readInteger(htpasswdSection, QStringLiteral("BcryptCost"), d.bcryptCost);
    // bcrypt defines costs from 4 to 31, each step doubling the work, so 3 or 32 gives the default
    // instead.
    if (o.bcryptCost < 4 || o.bcryptCost > 31)
        o.bcryptCost = d.bcryptCost;
    // storeSettings does not write these three addresses, so a value set in the file stays there
    // unchanged. A key with nothing after its = gives an empty address, not the default.
    o.versionFileUrl = ini.readString(updateSection, QStringLiteral("VersionFileURL"), d.versionFileUrl);
    o.downloadPageUrl = ini.readString(updateSection, QStringLiteral("DownloadPageURL"), d.downloadPageUrl);
    o.webPageUrl = ini.readString(updateSection, QStringLiteral("WebPageURL"), d.webPageUrl);

    // The start-up actions' keys.
    o.checkNewVersionStartup =
        ini.readBool(generalSection, QStringLiteral("CheckNewVersionStartup"), d.checkNewVersionStartup);
    s.searchDown = ini.readBool(generalSection, QStringLiteral("SearchDown"), false);
    s.lastLoadedFile = ini.readString(generalSection, QStringLiteral("LastLoadedFile"));
    s.lastTabIndex = ini.readInteger(generalSection, QStringLiteral("LastTabIndex"), -1);
    readWindowPlacement(ini, s.placement);
}

// Puts the values into ini and leaves its other entries alone; nothing reaches the disk until
// updateFile is called. An option added here needs its counterpart in loadSettings under the same
// section and key, or it is lost at the next start.
void storeSettings(IniFile &ini, const AppSettings &s)
{
    const QuillgateOptions &o = s.options;
    ini.writeInteger(mainListSection, QStringLiteral("LastColumn"), s.sortColumn);
    ini.writeInteger(mainListSection, QStringLiteral("SortDir"), s.sortDescending ? 1 : 0);
    ini.writeBool(mainListSection, QStringLiteral("CmdHidePasswords"), s.hidePasswordsCommand);
    saveRecentFiles(ini, s.recentFiles);
    for (int n = 0; n < kListColumnCount; ++n) {
        const ColumnSetting &c = s.columns[size_t(n)];
        ini.writeInteger(columnsSection, colKey(n, "Width"), c.width);
        ini.writeInteger(columnsSection, colKey(n, "Pos"), c.pos);
        ini.writeBool(columnsSection, colKey(n, "Visible"), c.visible);
    }
    ini.writeBool(mainListSection, QStringLiteral("ClickOnEmail"), o.clickOnEmail);
    ini.writeBool(generalSection, QStringLiteral("ReopenLastFile"), o.reopenLastFile);
    ini.writeBool(generalSection, QStringLiteral("ShowStatusBar"), o.showStatusBar);
    ini.writeBool(generalSection, QStringLiteral("SearchDown"), s.searchDown);
    ini.writeBool(generalSection, QStringLiteral("CheckNewVersionStartup"), o.checkNewVersionStartup);
    ini.writeBool(generalSection, QStringLiteral("LockOpenedFiles"), o.lockOpenedFiles);
    ini.writeString(generalSection, QStringLiteral("LastLoadedFile"), s.lastLoadedFile);
    ini.writeInteger(generalSection, QStringLiteral("LastTabIndex"), s.lastTabIndex);
    ini.writeBool(htpasswdSection, QStringLiteral("AllowColonUsername"), o.allowColonUsername);
    ini.writeInteger(passwordSection, QStringLiteral("Size"), o.passwordSize);
    ini.writeBool(passwordSection, QStringLiteral("PasswordUpper"), o.passwordUpper);
    ini.writeBool(passwordSection, QStringLiteral("PasswordLower"), o.passwordLower);
    ini.writeBool(passwordSection, QStringLiteral("PasswordNumbers"), o.passwordNumbers);
    ini.writeBool(passwordSection, QStringLiteral("PasswordSymbols"), o.passwordSymbols);
    ini.writeBool(passwordSection, QStringLiteral("NoLookAlikes"), o.passwordNoLookAlikes);
    ini.writeInteger(generalSection, QStringLiteral("Theme"), o.theme);
    ini.writeBool(ftpSection, QStringLiteral("PassiveMode"), o.passiveMode);
    ini.writeBool(securitySection, QStringLiteral("HidePassOnStart"), o.hidePassOnStart);
    ini.writeBool(securitySection, QStringLiteral("HidePassOnRestore"), o.hidePassOnRestore);
    ini.writeBool(securitySection, QStringLiteral("HidePassOnFocus"), o.hidePassOnFocus);
    ini.writeBool(securitySection, QStringLiteral("LockOnMinimize"), o.lockOnMinimize);
    ini.writeInteger(securitySection, QStringLiteral("IdleLockMinutes"), o.idleLockMinutes);
    ini.writeInteger(securitySection, QStringLiteral("ClipboardClearDelay"), o.clipboardClearDelay);
    ini.writeInteger(htpasswdSection, QStringLiteral("BcryptCost"), o.bcryptCost);
    // A placement without a size is skipped, so the one from an earlier save stays in the file.
    if (s.placement.width > 0 && s.placement.height > 0)
        writeWindowPlacement(ini, s.placement);
}

bool saveSettings(const QString &fileName, const AppSettings &s, QString *error)
{
    // The file is read again first because updateFile replaces it whole: starting from an empty
    // IniFile would drop the sections AppSettings does not carry, such as TrustedCertificates.
    IniFile ini(fileName);
    storeSettings(ini, s);
    return ini.updateFile(error);
}

bool readWarningPassVisible(const QString &fileName)
{
    // A missing file or key counts as true, so this turns false only after a 0 has been stored.
    return IniFile(fileName).readBool(messageBoxSection, QStringLiteral("WarningPassVisible"), true);
}

bool writeWarningPassVisible(const QString &fileName, bool value, QString *error)
{
    IniFile ini(fileName);
    ini.writeBool(messageBoxSection, QStringLiteral("WarningPassVisible"), value);
    return ini.updateFile(error);
}

QString readTrustedCertificate(const QString &fileName, const QString &serverKey)
{
    if (serverKey.isEmpty())
        return {};
    // Gives an empty string when nothing is stored for the server, the same result as for an empty
    // key.
    return IniFile(fileName).readString(trustedCertificatesSection, serverKey);
}

bool writeTrustedCertificate(const QString &fileName, const QString &serverKey, const QString &fingerprint,
                             QString *error)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath()); // the first setting a new user stores
    IniFile ini(fileName);
    ini.writeString(trustedCertificatesSection, serverKey, fingerprint);
    return ini.updateFile(error);
}

QString readSshKeyFile(const QString &fileName, const QString &loginKey)
{
    if (loginKey.isEmpty())
        return {};
    return IniFile(fileName).readString(sshKeyFilesSection, loginKey);
}

bool writeSshKeyFile(const QString &fileName, const QString &loginKey, const QString &path, QString *error)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    IniFile ini(fileName);
    // An empty path means that the entry is to be forgotten. If there is none, the function
    // reports success without rewriting the file.
    if (path.isEmpty()) {
        if (!ini.valueExists(sshKeyFilesSection, loginKey))
            return true;
        ini.deleteKey(sshKeyFilesSection, loginKey);
    } else {
        ini.writeString(sshKeyFilesSection, loginKey, path);
    }
    return ini.updateFile(error);
}

// Builds the key under which a site's server form is stored. The first that applies decides: local
// folder, FTP address, site name. The leading word keeps the three kinds apart, so a site named
// like a folder does not share its entry. Giving an FTP site a local folder changes its key, and a
// form stored under the old key is then no longer found.
QString serverFormKey(const Record &site)
{
    QString key;
    if (!site.localDir.isEmpty()) {
        key = QStringLiteral("folder ") + QDir::cleanPath(site.localDir);
    } else if (site.ftpSettings) {
        // Port 0 is left out. The address " Web1 " with port 2121 and the remote folder /www gives
        // "ftp web1:2121 /www".
        const QString port = site.sitePort ? QStringLiteral(":%1").arg(site.sitePort) : QString();
        key = QStringLiteral("ftp %1%2 %3").arg(site.siteAddr.trimmed().toLower(), port, site.siteRemoteDir);
    } else {
        key = QStringLiteral("site ") + site.name;
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(key, "/:@.-_~+"));
}

ServerForm readSiteServerForm(const QString &fileName, const Record &site)
{
    // A site without an entry gives an empty name here; Apache is the answer whenever
    // serverFormNamed returns no form.
    const QString name = IniFile(fileName).readString(serverFormsSection, serverFormKey(site));
    return serverFormNamed(name).value_or(ServerForm::Apache);
}

bool writeSiteServerForm(const QString &fileName, const Record &site, ServerForm form, QString *error)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    IniFile ini(fileName);
    const QString key = serverFormKey(site);
    // Apache is stored as the absence of an entry, matching the fallback in readSiteServerForm.
    // Choosing it deletes what was stored, and with nothing to delete the file is not written.
    if (form == ServerForm::Apache) {
        if (!ini.valueExists(serverFormsSection, key))
            return true;
        ini.deleteKey(serverFormsSection, key);
    } else {
        ini.writeString(serverFormsSection, key, serverFormName(form));
    }
    return ini.updateFile(error);
}

// A value that is missing or no number leaves its field as the caller set it, so p has to hold
// usable values beforehand.
void readWindowPlacement(const IniFile &ini, WindowPlacement &p)
{
    p.left = ini.readInteger(mainWindowSection, QStringLiteral("Left"), p.left);
    p.top = ini.readInteger(mainWindowSection, QStringLiteral("Top"), p.top);
    p.width = ini.readInteger(mainWindowSection, QStringLiteral("Width"), p.width);
    p.height = ini.readInteger(mainWindowSection, QStringLiteral("Height"), p.height);
    p.windowState = ini.readInteger(mainWindowSection, QStringLiteral("WindowState"), p.windowState);
}

// Writes all five values without a check of its own; storeSettings tests the size before calling
// it.
void writeWindowPlacement(IniFile &ini, const WindowPlacement &p)
{
    ini.writeInteger(mainWindowSection, QStringLiteral("Left"), p.left);
    ini.writeInteger(mainWindowSection, QStringLiteral("Top"), p.top);
    ini.writeInteger(mainWindowSection, QStringLiteral("Width"), p.width);
    ini.writeInteger(mainWindowSection, QStringLiteral("Height"), p.height);
    ini.writeInteger(mainWindowSection, QStringLiteral("WindowState"), p.windowState);
}

} // namespace qg
