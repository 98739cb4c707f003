#pragma once
// A one-file web server on 127.0.0.1 for the update check's tests: every GET gets the same
// answer. Header-only (no moc) so the widget tests can use it as well.
#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class TLocalHttpServer {
public:
    enum TMode { Answer, Silent };

    TLocalHttpServer() {
        fServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&fServer, &QTcpServer::newConnection, &fServer, [this] {
            while (QTcpSocket *s = fServer.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
            }
        });
    }

    bool IsListening() const { return fServer.isListening(); }
    QUrl Url(const QString &path = QStringLiteral("/quillgate.upd")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(fServer.serverPort()).arg(path));
    }

    int Status = 200;
    QByteArray Body;
    TMode Mode = Answer;
    int Requests = 0;
    QByteArray LastRequest;

private:
    void serve(QTcpSocket *s) {
        QByteArray &buf = fPending[s];
        buf += s->readAll();
        if (!buf.contains("\r\n\r\n"))
            return;
        ++Requests;
        LastRequest = buf;
        fPending.remove(s);
        if (Mode == Silent)
            return; // keeps the connection open and says nothing
        QByteArray head = "HTTP/1.1 " + QByteArray::number(Status) + " X\r\nContent-Type: text/plain\r\n" +
                          "Content-Length: " + QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n";
        s->write(head + Body);
        s->disconnectFromHost();
    }

    QTcpServer fServer;
    QHash<QTcpSocket *, QByteArray> fPending;
};
