/*
 * Checks where the settings file lives and what loading and saving do to it, using real files in
 * temporary folders. Before each test function and data row, init() points the settings code at
 * two temporary folders, one taken for the executable's and one for the user's configuration, and
 * clears what the last run left there. Most tests then ask getSettingsFileName() for the path, put
 * a file there by hand or through saveSettings(), load it into a fresh AppSettings and compare.
 * Since the folder overrides and the environment belong to the whole process, a test that changes
 * them has to put them back.
 */
#include "app/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace qg;

namespace {

// Replaces the whole content of the file; the bytes are on disk once f goes out of scope. The
// folder must exist already. A failed QVERIFY here marks the test as failed but returns only from
// this helper, so the calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that can't be opened gives an empty array, the same as an empty file, so a check that
// some text is absent also passes when there is no file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private:
    // Both folders last as long as the test object, so files written by one test are still there
    // for the next unless init() removes them.
    QTemporaryDir m_exe;
    QTemporaryDir m_config;

private slots:
    // Qt Test calls this before every test function and every data row. A settings file left
    // beside the executable would turn on portable mode for the tests that follow, and a leftover
    // configuration folder would spoil the first start.
    void init()
    {
        setExecutableFolderForTesting(m_exe.path());
        setConfigFolderForTesting(m_config.path());
        QFile::remove(m_exe.filePath(QStringLiteral("Quillgate.Settings")));
        QDir(m_config.filePath(QStringLiteral("Veldmark"))).removeRecursively();
    }

    void firstStart_givesEveryDefault()
    {
        const QString file = getSettingsFileName();
        QCOMPARE(file, m_config.path() + QStringLiteral("/Veldmark/Quillgate/Quillgate.Settings"));
        QVERIFY(!portableMode());
        // Asking for the file name has already created the folder, though no settings file exists
        // yet.
        QVERIFY(QFileInfo(m_config.filePath(QStringLiteral("Veldmark/Quillgate"))).isDir());

        AppSettings s;
        s.columns[3].width = 77; // the window's current width stays when no key is stored
        loadSettings(file, s);
        const QuillgateOptions &o = s.options;
        // Comparing with a default-constructed object shows only that loading changed nothing; the
        // literal values below pin the defaults themselves, so changing one in the struct fails
        // here.
        QCOMPARE(o, QuillgateOptions{});
        QVERIFY(o.reopenLastFile && o.clickOnEmail && o.showStatusBar && !o.allowColonUsername);
        QCOMPARE(o.passwordSize, 10);
        QVERIFY(o.passwordUpper && o.passwordLower && o.passwordNumbers && o.passwordSymbols);
        QVERIFY(!o.lockOpenedFiles && o.theme == 0 && !o.passiveMode);
        QVERIFY(o.hidePassOnStart && o.hidePassOnRestore && !o.hidePassOnFocus && o.lockOnMinimize);
        QCOMPARE(o.clipboardClearDelay, 30);
        QCOMPARE(o.bcryptCost, 4);
        QCOMPARE(s.sortColumn, 0);
        QVERIFY(!s.sortDescending);
        for (const auto &c : s.columns)
            QVERIFY(c.visible);
        QCOMPARE(s.columns[3].width, 77);
        QVERIFY(s.hidePasswordsChecked());
        QCOMPARE(s.lastTabIndex, -1);
        QVERIFY(s.recentFiles.isEmpty());
        // With no file to read, the warning counts as switched on.
        QVERIFY(readWarningPassVisible(file));
    }

    // A row holds the full text of a settings file, the field to look at and the value expected
    // after loading, with booleans as 0 or 1.
    void handWrittenValues_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("expected");
        // Booleans: any non-zero integer is true, other text keeps the default.
        QTest::newRow("bool 5") << "[General]\nLockOpenedFiles=5" << "LockOpenedFiles" << 1;
        QTest::newRow("bool -1") << "[General]\nLockOpenedFiles=-1" << "LockOpenedFiles" << 1;
        // Two rows use the same text on a setting that is off by default and one that is on: "yes"
        // must give 0 here and 1 below, which proves it is ignored rather than read as true or
        // false.
        QTest::newRow("bool yes, default off") << "[General]\nLockOpenedFiles=yes" << "LockOpenedFiles" << 0;
        QTest::newRow("bool yes, default on") << "[Security]\nHidePassOnStart=yes" << "HidePassOnStart" << 1;
        QTest::newRow("bool 0") << "[Security]\nHidePassOnStart=0" << "HidePassOnStart" << 0;
        // Section and key names match in any case, and blanks around the key and the value don't
        // count.
        QTest::newRow("bool blanks, case") << "[security]\n  hidepassonstart =  0 " << "HidePassOnStart" << 0;
        // A size that is too small falls back to the default 10 and is not raised to the nearest
        // allowed size; 5 in the next row is kept.
        QTest::newRow("size 3") << "[Password]\nSize=3" << "PasswordSize" << 10;
        QTest::newRow("size 5") << "[Password]\nSize=5" << "PasswordSize" << 5;
        QTest::newRow("size 150") << "[Password]\nSize=150" << "PasswordSize" << 150;
        QTest::newRow("size text") << "[Password]\nSize=ten" << "PasswordSize" << 10;
        QTest::newRow("theme 2") << "[General]\nTheme=2" << "Theme" << 2;
        QTest::newRow("cost 12") << "[HtPasswrd]\nBcryptCost=12" << "BcryptCost" << 12;
        // bcrypt costs end at 31, so 32 is refused and the default 4 is used, not 31.
        QTest::newRow("cost 32") << "[HtPasswrd]\nBcryptCost=32" << "BcryptCost" << 4;
        // Zero is a value of its own here and must not be taken for a missing key, which would
        // give 30.
        QTest::newRow("clipboard 0") << "[Security]\nClipboardClearDelay=0" << "ClipboardClearDelay" << 0;
        QTest::newRow("sort dir 7") << "[MainList]\nSortDir=7" << "SortDescending" << 1;
        QTest::newRow("crlf file") << "[Password]\r\nSize=42\r\n" << "PasswordSize" << 42;
    }

    void handWrittenValues()
    {
        QFETCH(QString, line);
        QFETCH(QString, field);
        QFETCH(int, expected);
        // This call must come before writeFile(): it creates the folder that init() removed.
        const QString file = getSettingsFileName();
        writeFile(file, line.toUtf8());
        AppSettings s;
        loadSettings(file, s);
        const QuillgateOptions &o = s.options;
        const QHash<QString, int> got = {
            {QStringLiteral("LockOpenedFiles"), o.lockOpenedFiles},
            {QStringLiteral("HidePassOnStart"), o.hidePassOnStart},
            {QStringLiteral("PasswordSize"), o.passwordSize},
            {QStringLiteral("Theme"), o.theme},
            {QStringLiteral("BcryptCost"), o.bcryptCost},
            {QStringLiteral("ClipboardClearDelay"), o.clipboardClearDelay},
            {QStringLiteral("SortDescending"), s.sortDescending},
        };
        // value() returns 0 for an unknown key, so without this check a misspelt field name would
        // pass in the rows that expect 0.
        QVERIFY(got.contains(field));
        QCOMPARE(got.value(field), expected);
    }

    void save_writesPlainIniInSaveOrder_andReadsBack()
    {
        const QString file = getSettingsFileName();
        QTemporaryDir files;
        const QString a = files.filePath(QStringLiteral("a.qgf"));
        const QString b = files.filePath(QStringLiteral("b.qgf"));
        // Both files must exist, because recent files that are gone are dropped.
        writeFile(a, "x");
        writeFile(b, "x");

        AppSettings s;
        QuillgateOptions &o = s.options;
        o.reopenLastFile = false;
        o.passwordSize = 150;
        o.passwordSymbols = false;
        o.theme = 2;
        o.passiveMode = true;
        o.hidePassOnFocus = true;
        o.clipboardClearDelay = 0;
        o.bcryptCost = 10;
        o.passwordNoLookAlikes = true;
        o.idleLockMinutes = 15;
        s.sortColumn = 5;
        s.sortDescending = true;
        s.hidePasswordsCommand = false;
        s.columns[7] = {120, 2, false};
        s.searchDown = true;
        // Outer blanks and quotes are what a plain INI reader tends to strip; they have to survive
        // the round trip.
        s.lastLoadedFile = QStringLiteral(" \"quoted\" name ");
        s.lastTabIndex = 3;
        s.recentFiles = {b, files.filePath(QStringLiteral("gone.qgf")), a}; // newest first
        QString error;
        QVERIFY2(saveSettings(file, s, &error), qPrintable(error));

        AppSettings back;
        loadSettings(file, back);
        s.recentFiles.removeAt(1); // a file that no longer exists drops out
        QCOMPARE(back.options, s.options);
        QCOMPARE(back.sortColumn, 5);
        QVERIFY(back.sortDescending);
        QVERIFY(!back.hidePasswordsCommand);
        QVERIFY(back.hidePasswordsChecked()); // hidePassOnStart is still on
        QCOMPARE(back.columns, s.columns);
        QVERIFY(back.searchDown);
        QCOMPARE(back.lastLoadedFile, s.lastLoadedFile);
        QCOMPARE(back.lastTabIndex, 3);
        QCOMPARE(back.recentFiles, s.recentFiles);

        const QString text = QString::fromUtf8(readFile(file));
        QVERIFY(text.contains(QStringLiteral("\n[General]\nReopenLastFile=0\nShowStatusBar=1\nSearchDown=1\n")));
        // The list is stored oldest first: {b, gone, a} becomes 0=a and 1=b. The missing file is
        // left out before numbering, so the numbers have no gap.
        QVERIFY(text.contains(QStringLiteral("[MRU_Items]\n0=~") + a + QStringLiteral("\n1=~") + b + QLatin1Char('\n')));
        QVERIFY(text.startsWith(QStringLiteral("[MainList]\nLastColumn=5\nSortDir=1\nCmdHidePasswords=0\nClickOnEmail=1\n")));
        QVERIFY(text.contains(QStringLiteral("[Password]\nSize=150\nPasswordUpper=1\n")));
        // Each section once, in the order the save first reaches it.
        QStringList sections;
        for (const QString &l : text.split(QLatin1Char('\n')))
            if (l.startsWith(QLatin1Char('[')))
                sections << l;
        QCOMPARE(sections, QStringList({"[MainList]", "[MRU_Items]", "[Columns]", "[General]", "[HtPasswrd]",
                                        "[Password]", "[FTP]", "[Security]"}));
    }

    // Saving edits the existing text in place: "Size = 7" is rewritten on its own line, new keys
    // such as PasswordUpper go to the end of their section, and unknown keys, sections and
    // comments stay where they were.
    void save_keepsOtherKeysAndComments()
    {
        const QString file = getSettingsFileName();
        writeFile(file, "; kept\n[FrmMain]\nLeft=10\n\n[Password]\nSize = 7\nExtra=x\n\n[MessageBox]\nWarningPassVisible=0\n");
        AppSettings s;
        loadSettings(file, s);
        QCOMPARE(s.options.passwordSize, 7);
        QVERIFY(saveSettings(file, s));
        const QByteArray text = readFile(file);
        QVERIFY(text.startsWith("; kept\n[FrmMain]\nLeft=10\n\n[Password]\nSize=7\nExtra=x\nPasswordUpper=1\n"));
        QVERIFY(!readWarningPassVisible(file));
        QVERIFY(writeWarningPassVisible(file, true));
        QVERIFY(readWarningPassVisible(file));
        // Only Left is stored, so left becomes 10 while width keeps the 3 it was given here.
        WindowPlacement p{1, 2, 3, 4, 0};
        readWindowPlacement(IniFile(file), p);
        QCOMPARE(p.left, 10);
        QCOMPARE(p.width, 3);
    }

    void portableMode_whenSettingsFileBesideExecutable()
    {
        const QString marker = m_exe.filePath(QStringLiteral("Quillgate.Settings"));
        // An empty file is enough: its presence beside the executable selects portable mode, not
        // its content.
        writeFile(marker, QByteArray());
        QCOMPARE(getSettingsFileName(), marker);
        QVERIFY(portableMode());
        QCOMPARE(getAppDataFolder(), m_exe.path() + QLatin1Char('/'));
        QCOMPARE(getRibbonSettingsFileName(), m_exe.filePath(QStringLiteral("Controls.settings")));
        AppSettings s;
        s.options.theme = 1;
        QVERIFY(saveSettings(getSettingsFileName(), s));
        AppSettings back;
        loadSettings(marker, back);
        QCOMPARE(back.options.theme, 1);
        // Saving in portable mode must leave nothing in the user's configuration folder.
        QVERIFY(!QFileInfo::exists(m_config.filePath(QStringLiteral("Veldmark/Quillgate/Quillgate.Settings"))));

        // The location is not remembered: once the marker is gone, the same process goes back to
        // the configuration folder.
        QFile::remove(marker);
        QVERIFY(getSettingsFolder().startsWith(m_config.path()));
        QVERIFY(!portableMode());
    }

    void configFolder_followsXdgConfigHome()
    {
        QTemporaryDir xdg;
        // qgetenv() returns an empty array for both an unset and an empty variable, so this flag
        // is needed to restore the right one.
        const bool hadOld = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const QByteArray old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg.path()));
        // An empty path lifts the test override, so that the environment variable decides.
        setConfigFolderForTesting(QString());
        const QString file = getSettingsFileName();
        // The override and the variable are restored before the first check, since a failing
        // QCOMPARE leaves the function at once and would pass the changed state on to later tests.
        setConfigFolderForTesting(m_config.path());
        if (hadOld)
            qputenv("XDG_CONFIG_HOME", old);
        else
            qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(file, xdg.path() + QStringLiteral("/Veldmark/Quillgate/Quillgate.Settings"));
        QVERIFY(QFileInfo(xdg.filePath(QStringLiteral("Veldmark/Quillgate"))).isDir());
    }

    void save_unwritableFile_reportsAndLeavesFileAlone()
    {
        // A folder that is a file cannot hold the settings file, whoever runs the test.
        QTemporaryDir dir;
        const QString notAFolder = dir.filePath(QStringLiteral("plain"));
        writeFile(notAFolder, "x");
        const QString file = notAFolder + QStringLiteral("/Quillgate.Settings");
        QString error;
        QVERIFY(!saveSettings(file, AppSettings{}, &error));
        QCOMPARE(error, QStringLiteral("Unable to write to ") + file);
        QVERIFY(!writeWarningPassVisible(file, false, &error));
        QCOMPARE(readFile(notAFolder), QByteArray("x"));
    }

    // A site's web server is kept under where it deploys, whatever characters that path holds,
    // and sites deploying elsewhere are not affected.
    void serverForm_keptPerDeployTarget()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quillgate.Settings"));
        Record odd;
        // The path holds characters that have a meaning in an INI file, even a line break followed
        // by an opening bracket, which written raw would start a new section.
        odd.localDir = QStringLiteral("/srv/a=b]\n[c;#d/");
        Record ftp;
        ftp.ftpSettings = true;
        ftp.siteAddr = QStringLiteral("sftp://Example.org");
        ftp.siteRemoteDir = QStringLiteral("www");
        Record plain;
        // This one has neither a local folder nor FTP settings, and still needs an entry of its
        // own.
        plain.name = QStringLiteral("Plain");
        QVERIFY(writeSiteServerForm(file, odd, ServerForm::Caddy));
        QVERIFY(writeSiteServerForm(file, ftp, ServerForm::HaProxy));
        QVERIFY(writeSiteServerForm(file, plain, ServerForm::Kubernetes));
        // Reading starts only after all three are written, so an entry that overwrote another
        // would show.
        QCOMPARE(readSiteServerForm(file, odd), ServerForm::Caddy);
        QCOMPARE(readSiteServerForm(file, ftp), ServerForm::HaProxy);
        QCOMPARE(readSiteServerForm(file, plain), ServerForm::Kubernetes);
        // The same folder written without its last slash is the same target.
        Record same = odd;
        same.localDir.chop(1);
        QCOMPARE(readSiteServerForm(file, same), ServerForm::Caddy);
        Record other = ftp;
        // "www2" begins with "www": the target has to match as a whole, otherwise this would
        // return HaProxy.
        other.siteRemoteDir = QStringLiteral("www2");
        QCOMPARE(readSiteServerForm(file, other), ServerForm::Apache);
        // Apache is the default and leaves no entry behind.
        QVERIFY(writeSiteServerForm(file, odd, ServerForm::Apache));
        QCOMPARE(readSiteServerForm(file, odd), ServerForm::Apache);
        QVERIFY(!readFile(file).contains("folder"));
        // Shows that removing one entry left the others, and that the check above did not pass
        // merely because the file was gone.
        QCOMPARE(readSiteServerForm(file, ftp), ServerForm::HaProxy);
    }
};

// Runs with a QCoreApplication only, so the tests need no display.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
