#include "ftptestserver.h"
#include "publish/ftpclient.h"

#include <QFile>
#include <QTest>

using namespace qg;

class TestFtpClient : public QObject {
    Q_OBJECT
private slots:
    void scratch()
    {
        TestFtpServer server;
        QVERIFY2(server.Start(), qPrintable(server.Error()));
        QDir(server.Home()).mkpath(QStringLiteral("pub/prot"));
        TFtpClient ftp;
        ftp.Username = server.Settings().User;
        ftp.Password = server.Settings().Password;
        ftp.Passive = true;
        ftp.SetLog([](TFtpLogKind k, const QString &l) { qDebug() << int(k) << l; });
        auto r = ftp.Connect(QStringLiteral("127.0.0.1"), server.Port());
        qDebug() << r.Ok << r.Error << ftp.Connected();
        r = ftp.ChangeDir(QStringLiteral("pub/prot"));
        qDebug() << r.Ok << r.Error << ftp.Connected();
        r = ftp.ChangeDir(QStringLiteral("nope"));
        qDebug() << r.Ok << r.Error << ftp.Connected();
        r = ftp.Put("a:b\r\nc:d\r\n", QStringLiteral(".htpasswd"));
        qDebug() << r.Ok << r.Error << ftp.Connected();
        ftp.Disconnect();
        QFile f(server.Home() + QStringLiteral("/pub/prot/.htpasswd"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        qDebug() << f.readAll();
    }
};

QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
