#pragma once
// A one-file web server on 127.0.0.1 for the update check's tests: every GET gets the same
// answer. Header-only (no moc) so the widget tests can use it as well.
#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class LocalHttpServer {
public:
    enum Mode { Answer, Silent };

    LocalHttpServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
            }
        });
    }

    bool isListening() const { return m_server.isListening(); }
    QUrl url(const QString &path = QStringLiteral("/quillgate.upd")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    int status = 200;
    QByteArray m_body;
    Mode m_mode = Answer;
    int m_requests = 0;
    QByteArray m_lastRequest;

private:
    void serve(QTcpSocket *s) {
        QByteArray &buf = m_pending[s];
        buf += s->readAll();
        if (!buf.contains("\r\n\r\n"))
            return;
        ++m_requests;
        m_lastRequest = buf;
        m_pending.remove(s);
        if (m_mode == Silent)
            return; // keeps the connection open and says nothing
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/plain\r\n" +
                          "Content-Length: " + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n";
        s->write(head + m_body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
