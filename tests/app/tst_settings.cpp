#include "app/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace qg;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstSettings : public QObject {
    Q_OBJECT

private:
    QTemporaryDir fExe;
    QTemporaryDir fConfig;

private slots:
    void init()
    {
        SetExecutableFolderForTesting(fExe.path());
        SetConfigFolderForTesting(fConfig.path());
        QFile::remove(fExe.filePath(QStringLiteral("Quillgate.Settings")));
        QDir(fConfig.filePath(QStringLiteral("Veldmark"))).removeRecursively();
    }

    void firstStart_givesEveryDefault()
    {
        const QString file = GetSettingsFileName();
        QCOMPARE(file, fConfig.path() + QStringLiteral("/Veldmark/Quillgate/Quillgate.Settings"));
        QVERIFY(!PortableMode());
        QVERIFY(QFileInfo(fConfig.filePath(QStringLiteral("Veldmark/Quillgate"))).isDir());

        TAppSettings s;
        s.Columns[3].Width = 77; // the window's current width stays when no key is stored
        LoadSettings(file, s);
        const TQuillgateOptions &o = s.Options;
        QCOMPARE(o, TQuillgateOptions{});
        QVERIFY(o.ReopenLastFile && o.ClickOnEmail && o.ShowStatusBar && !o.AllowColonUsername);
        QCOMPARE(o.PasswordSize, 10);
        QVERIFY(o.PasswordUpper && o.PasswordLower && o.PasswordNumbers && o.PasswordSymbols);
        QVERIFY(!o.LockOpenedFiles && o.Theme == 0 && !o.PassiveMode);
        QVERIFY(o.HidePassOnStart && o.HidePassOnRestore && !o.HidePassOnFocus && o.LockOnMinimize);
        QCOMPARE(o.ClipboardClearDelay, 30);
        QCOMPARE(o.BcryptCost, 4);
        QCOMPARE(s.SortColumn, 0);
        QVERIFY(!s.SortDescending);
        for (const auto &c : s.Columns)
            QVERIFY(c.Visible);
        QCOMPARE(s.Columns[3].Width, 77);
        QVERIFY(s.HidePasswordsChecked());
        QCOMPARE(s.LastTabIndex, -1);
        QVERIFY(s.RecentFiles.isEmpty());
        QVERIFY(ReadWarningPassVisible(file));
    }

    void handWrittenValues_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("expected");
        // Booleans: any non-zero integer is true, other text keeps the default.
        QTest::newRow("bool 5") << "[General]\nLockOpenedFiles=5" << "LockOpenedFiles" << 1;
        QTest::newRow("bool -1") << "[General]\nLockOpenedFiles=-1" << "LockOpenedFiles" << 1;
        QTest::newRow("bool yes, default off") << "[General]\nLockOpenedFiles=yes" << "LockOpenedFiles" << 0;
        QTest::newRow("bool yes, default on") << "[Security]\nHidePassOnStart=yes" << "HidePassOnStart" << 1;
        QTest::newRow("bool 0") << "[Security]\nHidePassOnStart=0" << "HidePassOnStart" << 0;
        QTest::newRow("bool blanks, case") << "[security]\n  hidepassonstart =  0 " << "HidePassOnStart" << 0;
        QTest::newRow("size 3") << "[Password]\nSize=3" << "PasswordSize" << 10;
        QTest::newRow("size 5") << "[Password]\nSize=5" << "PasswordSize" << 5;
        QTest::newRow("size 150") << "[Password]\nSize=150" << "PasswordSize" << 150;
        QTest::newRow("size text") << "[Password]\nSize=ten" << "PasswordSize" << 10;
        QTest::newRow("theme 2") << "[General]\nTheme=2" << "Theme" << 2;
        QTest::newRow("cost 12") << "[HtPasswrd]\nBcryptCost=12" << "BcryptCost" << 12;
        QTest::newRow("cost 32") << "[HtPasswrd]\nBcryptCost=32" << "BcryptCost" << 4;
        QTest::newRow("clipboard 0") << "[Security]\nClipboardClearDelay=0" << "ClipboardClearDelay" << 0;
        QTest::newRow("sort dir 7") << "[MainList]\nSortDir=7" << "SortDescending" << 1;
        QTest::newRow("crlf file") << "[Password]\r\nSize=42\r\n" << "PasswordSize" << 42;
    }

    void handWrittenValues()
    {
        QFETCH(QString, line);
        QFETCH(QString, field);
        QFETCH(int, expected);
        const QString file = GetSettingsFileName();
        writeFile(file, line.toUtf8());
        TAppSettings s;
        LoadSettings(file, s);
        const TQuillgateOptions &o = s.Options;
        const QHash<QString, int> got = {
            {QStringLiteral("LockOpenedFiles"), o.LockOpenedFiles},
            {QStringLiteral("HidePassOnStart"), o.HidePassOnStart},
            {QStringLiteral("PasswordSize"), o.PasswordSize},
            {QStringLiteral("Theme"), o.Theme},
            {QStringLiteral("BcryptCost"), o.BcryptCost},
            {QStringLiteral("ClipboardClearDelay"), o.ClipboardClearDelay},
            {QStringLiteral("SortDescending"), s.SortDescending},
        };
        QVERIFY(got.contains(field));
        QCOMPARE(got.value(field), expected);
    }

    void save_writesPlainIniInSaveOrder_andReadsBack()
    {
        const QString file = GetSettingsFileName();
        QTemporaryDir files;
        const QString a = files.filePath(QStringLiteral("a.qgf"));
        const QString b = files.filePath(QStringLiteral("b.qgf"));
        writeFile(a, "x");
        writeFile(b, "x");

        TAppSettings s;
        TQuillgateOptions &o = s.Options;
        o.ReopenLastFile = false;
        o.PasswordSize = 150;
        o.PasswordSymbols = false;
        o.Theme = 2;
        o.PassiveMode = true;
        o.HidePassOnFocus = true;
        o.ClipboardClearDelay = 0;
        o.BcryptCost = 10;
        s.SortColumn = 5;
        s.SortDescending = true;
        s.CmdHidePasswords = false;
        s.Columns[7] = {120, 2, false};
        s.SearchDown = true;
        s.LastLoadedFile = QStringLiteral(" \"quoted\" name ");
        s.LastTabIndex = 3;
        s.RecentFiles = {b, files.filePath(QStringLiteral("gone.qgf")), a}; // newest first
        QString error;
        QVERIFY2(SaveSettings(file, s, &error), qPrintable(error));

        TAppSettings back;
        LoadSettings(file, back);
        s.RecentFiles.removeAt(1); // a file that no longer exists drops out
        QCOMPARE(back.Options, s.Options);
        QCOMPARE(back.SortColumn, 5);
        QVERIFY(back.SortDescending);
        QVERIFY(!back.CmdHidePasswords);
        QVERIFY(back.HidePasswordsChecked()); // HidePassOnStart is still on
        QCOMPARE(back.Columns, s.Columns);
        QVERIFY(back.SearchDown);
        QCOMPARE(back.LastLoadedFile, s.LastLoadedFile);
        QCOMPARE(back.LastTabIndex, 3);
        QCOMPARE(back.RecentFiles, s.RecentFiles);

        const QString text = QString::fromUtf8(readFile(file));
        QVERIFY(text.contains(QStringLiteral("\n[General]\nReopenLastFile=0\nShowStatusBar=1\nSearchDown=1\n")));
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

    void save_keepsOtherKeysAndComments()
    {
        const QString file = GetSettingsFileName();
        writeFile(file, "; kept\n[FrmMain]\nLeft=10\n\n[Password]\nSize = 7\nExtra=x\n\n[MessageBox]\nWarningPassVisible=0\n");
        TAppSettings s;
        LoadSettings(file, s);
        QCOMPARE(s.Options.PasswordSize, 7);
        QVERIFY(SaveSettings(file, s));
        const QByteArray text = readFile(file);
        QVERIFY(text.startsWith("; kept\n[FrmMain]\nLeft=10\n\n[Password]\nSize=7\nExtra=x\nPasswordUpper=1\n"));
        QVERIFY(!ReadWarningPassVisible(file));
        QVERIFY(WriteWarningPassVisible(file, true));
        QVERIFY(ReadWarningPassVisible(file));
        TWindowPlacement p{1, 2, 3, 4, 0};
        ReadWindowPlacement(TIniFile(file), p);
        QCOMPARE(p.Left, 10);
        QCOMPARE(p.Width, 3);
    }

    void portableMode_whenSettingsFileBesideExecutable()
    {
        const QString marker = fExe.filePath(QStringLiteral("Quillgate.Settings"));
        writeFile(marker, QByteArray());
        QCOMPARE(GetSettingsFileName(), marker);
        QVERIFY(PortableMode());
        QCOMPARE(GetAppDataFolder(), fExe.path() + QLatin1Char('/'));
        QCOMPARE(GetRibbonSettingsFileName(), fExe.filePath(QStringLiteral("Controls.settings")));
        TAppSettings s;
        s.Options.Theme = 1;
        QVERIFY(SaveSettings(GetSettingsFileName(), s));
        TAppSettings back;
        LoadSettings(marker, back);
        QCOMPARE(back.Options.Theme, 1);
        QVERIFY(!QFileInfo::exists(fConfig.filePath(QStringLiteral("Veldmark/Quillgate/Quillgate.Settings"))));

        QFile::remove(marker);
        QVERIFY(GetSettingsFolder().startsWith(fConfig.path()));
        QVERIFY(!PortableMode());
    }

    void configFolder_followsXdgConfigHome()
    {
        QTemporaryDir xdg;
        const bool hadOld = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const QByteArray old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg.path()));
        SetConfigFolderForTesting(QString());
        const QString file = GetSettingsFileName();
        SetConfigFolderForTesting(fConfig.path());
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
        QVERIFY(!SaveSettings(file, TAppSettings{}, &error));
        QCOMPARE(error, QStringLiteral("Unable to write to ") + file);
        QVERIFY(!WriteWarningPassVisible(file, false, &error));
        QCOMPARE(readFile(notAFolder), QByteArray("x"));
    }
};

QTEST_GUILESS_MAIN(TstSettings)
#include "tst_settings.moc"
