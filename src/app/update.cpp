#include "app/update.h"

#include "app/inifile.h"

#include <QPointer>
#include <algorithm>
#ifndef QG_NO_UPDATE_CHECK
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#endif
#include <QThread>
#include <QTimer>

#ifndef QG_VERSION
#define QG_VERSION "0.0.0.0"
#endif

namespace qg {

namespace {

QString &programVersionOverride() {
    static QString v;
    return v;
}

// Strictly digits: no sign, no blanks, no other number forms.
std::optional<qint64> readDigits(QStringView s) {
    if (s.isEmpty() || s.size() > 18)
        return std::nullopt;
    qint64 n = 0;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

#ifndef QG_NO_UPDATE_CHECK
// The desktop's proxy settings (http_proxy and friends), as a browser would use them; the
// machine itself is always reached directly.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override {
        const QString host = query.peerHostName();
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback())
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};
#endif

} // namespace

QString updateFileKey() {
    return QStringLiteral("quillgate");
}

QString programVersion() {
    if (!programVersionOverride().isEmpty())
        return programVersionOverride();
    // The build gives "a.b.c" or "a.b.c.d"; the comparison wants all four numbers.
    QStringList parts = QString::fromLatin1(QG_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts.mid(0, 4).join(QLatin1Char('.'));
}

void setProgramVersionForTesting(const QString &version) {
    programVersionOverride() = version;
}

std::optional<QList<qint64>> versionParts(const QString &version) {
    const QList<QStringView> texts = QStringView(version).split(u'.');
    if (texts.size() > 8)
        return std::nullopt;
    QList<qint64> parts;
    for (QStringView t : texts) {
        const auto n = readDigits(t);
        if (!n)
            return std::nullopt;
        parts << *n;
    }
    return parts;
}

bool isNewerVersion(const QString &candidate, const QString &current) {
    // Part by part: the digits run together would make 0.9.9.99 (09999) newer than 1.0.0.0 (1000).
    const auto c = versionParts(candidate);
    const auto p = versionParts(current);
    if (!c || !p)
        return false;
    for (qsizetype i = 0; i < std::max(c->size(), p->size()); ++i) {
        const qint64 a = c->value(i, 0);
        const qint64 b = p->value(i, 0);
        if (a != b)
            return a > b;
    }
    return false;
}

QString bitnessSuffix() {
    return sizeof(void *) == 4 ? QStringLiteral(" (32-bit)") : QString();
}

QString getDisplayVersion(const QString &version, bool withBitness) {
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return {};
    qint64 n[4];
    for (int i = 0; i < 4; ++i) {
        const auto v = readDigits(parts[i]);
        if (!v || *v > 0x7fffffff)
            return {};
        n[i] = *v;
    }
    QString s = QString::number(n[0]) + QLatin1Char('.') + QString::number(n[1]);
    if (n[2] > 0)
        s += QString::number(n[2]);
    if (n[3] > 0)
        s += QStringLiteral(" SR") + QString::number(n[3]);
    if (withBitness)
        s += bitnessSuffix();
    return s;
}

VersionInfo parseVersionFile(const QByteArray &bytes, const QString &key) {
    const IniFile ini = IniFile::fromBytes(bytes);
    VersionInfo info;
    info.currentVersion = ini.readString(QStringLiteral("CurrentVersions"), key);
    info.downloadUrl = ini.readString(QStringLiteral("DownloadURL"), key);
    info.releaseDate = ini.readString(QStringLiteral("DateReleased"), QStringLiteral("Date"));
    info.betaVer = ini.readString(QStringLiteral("BetaVersions"), key);
    // The number of entries gives the number of lines; line i is the key named i, so a gap
    // in the numbering shows as an empty line.
    const QString history = QStringLiteral("CurrentHistory");
    const qsizetype count = ini.readSection(history).size();
    info.changes.reserve(count);
    for (qsizetype i = 1; i <= count; ++i)
        info.changes << ini.readString(history, QString::number(i));
    return info;
}

QString betaFooter(const QString &betaVer, const QString &programVersion) {
    if (betaVer.isEmpty())
        return {};
    // The version ends at the bar, so a part of two digits is read whole.
    const qsizetype bar = betaVer.indexOf(QLatin1Char('|'));
    const QString v = bar < 0 ? betaVer.left(7) : betaVer.left(bar);
    const QString label = bar < 0 ? QString() : betaVer.mid(bar + 1);
    if (!isNewerVersion(v, programVersion))
        return {};
    return QStringLiteral("Version ") + getDisplayVersion(v, true) + QStringLiteral(" Beta ") + label +
           QStringLiteral(" is available to registered users");
}

UpdateDecision decideUpdate(const VersionInfo &info, const QString &programVersion, bool automatic) {
    UpdateDecision d;
    if (!versionParts(info.currentVersion)) {
        d.message = automatic ? UpdateMessage::None : UpdateMessage::Malformed;
        return d;
    }
    if (isNewerVersion(info.currentVersion, programVersion)) {
        d.message = UpdateMessage::NewVersion;
        return d;
    }
    if (automatic)
        return d;
    d.message = UpdateMessage::UpToDate;
    d.footer = betaFooter(info.betaVer, programVersion);
    return d;
}

UpdateDecision decideDownloadFailed(bool automatic) {
    UpdateDecision d;
    d.message = automatic ? UpdateMessage::None : UpdateMessage::DownloadFailed;
    return d;
}

bool isFetchableUrl(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

#ifndef QG_NO_UPDATE_CHECK
// Lives on the download thread: owns the network access there and reports once.
class DownloadWorker : public QObject {
    Q_OBJECT
public:
    DownloadWorker(const QUrl &url, int timeLimitMs) : m_url(url), m_timeLimitMs(timeLimitMs) {}

    void run() {
        m_nam = new QNetworkAccessManager(this);
        m_nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        m_nam->setProxyFactory(new SystemProxyFactory);
        QNetworkRequest request(m_url);
        // A fresh copy every time, from the server and from any cache between.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Pragma", "no-cache");
        request.setMaximumRedirectsAllowed(5);
        request.setTransferTimeout(m_timeLimitMs);
        m_reply = m_nam->get(request);
        connect(m_reply, &QNetworkReply::readyRead, this, [this] {
            if (m_reply && m_reply->bytesAvailable() > kMaxVersionFileSize)
                fail(QStringLiteral("The version information file is too large"));
        });
        connect(m_reply, &QNetworkReply::finished, this, &DownloadWorker::replyFinished);
        // The transfer timeout catches a silent server; this one a slow trickle.
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, [this] { fail(QStringLiteral("The download timed out")); });
        m_timer->start(m_timeLimitMs);
    }

    // Drops the request without reporting; runs on the download thread.
    void cancel() {
        m_done = true;
        cleanup();
    }

signals:
    void done(bool ok, const QByteArray &data, const QString &error);

private:
    void replyFinished() {
        if (m_done || !m_reply)
            return;
        if (m_reply->error() != QNetworkReply::NoError) {
            fail(m_reply->errorString());
            return;
        }
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299) {
            fail(QStringLiteral("The server answered with status %1").arg(status));
            return;
        }
        const QByteArray data = m_reply->readAll();
        if (data.size() > kMaxVersionFileSize) {
            fail(QStringLiteral("The version information file is too large"));
            return;
        }
        finish(true, data, QString());
    }

    void fail(const QString &error) { finish(false, QByteArray(), error); }

    void finish(bool ok, const QByteArray &data, const QString &error) {
        if (m_done)
            return;
        m_done = true;
        cleanup();
        emit done(ok, data, error);
    }

    void cleanup() {
        if (m_timer)
            m_timer->stop();
        if (m_reply) {
            QNetworkReply *reply = m_reply;
            m_reply = nullptr;
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
        // Everything made on this thread goes on this thread, when its loop ends.
        if (m_timer) {
            m_timer->deleteLater();
            m_timer = nullptr;
        }
        if (m_nam) {
            m_nam->deleteLater();
            m_nam = nullptr;
        }
    }

    QUrl m_url;
    int m_timeLimitMs;
    QNetworkAccessManager *m_nam = nullptr;
    QPointer<QNetworkReply> m_reply;
    QPointer<QTimer> m_timer;
    bool m_done = false;
};
#else
// A build without the update check has no network code here; the worker is never made.
class DownloadWorker : public QObject {
    Q_OBJECT
public:
    void run() {}
    void cancel() {}
signals:
    void done(bool ok, const QByteArray &data, const QString &error);
};
#endif

VersionInfoDownload::VersionInfoDownload(QObject *parent) : QObject(parent) {}

VersionInfoDownload::~VersionInfoDownload() {
    if (m_worker) {
        DownloadWorker *worker = m_worker;
        QMetaObject::invokeMethod(
            worker, [worker] { worker->cancel(); }, Qt::BlockingQueuedConnection);
    }
    stopThread();
}

bool VersionInfoDownload::start(const QUrl &url, int timeLimitMs) {
    if (isRunning())
        return false;
#ifdef QG_NO_UPDATE_CHECK
    // Built out for a distribution: nothing is ever fetched.
    Q_UNUSED(url)
    Q_UNUSED(timeLimitMs)
    QMetaObject::invokeMethod(
        this, [this] { emit finished(false, QByteArray(), QStringLiteral("This build has no update check")); },
        Qt::QueuedConnection);
    return true;
#else
    if (!isFetchableUrl(url)) {
        // Reported from the event loop, as a real download would be.
        QMetaObject::invokeMethod(
            this, [this] { emit finished(false, QByteArray(), QStringLiteral("Not a web address")); },
            Qt::QueuedConnection);
        return true;
    }
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("VInfoDownload"));
    m_worker = new DownloadWorker(url, timeLimitMs > 0 ? timeLimitMs : kDefaultUpdateTimeLimitMs);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_worker, &DownloadWorker::run);
    connect(m_worker, &DownloadWorker::done, this, &VersionInfoDownload::workerDone, Qt::QueuedConnection);
    m_thread->start(QThread::HighestPriority);
    return true;
#endif
}

void VersionInfoDownload::workerDone(bool ok, const QByteArray &data, const QString &error) {
    stopThread();
    emit finished(ok, data, error);
}

void VersionInfoDownload::stopThread() {
    if (!m_thread)
        return;
    m_thread->quit();
    m_thread->wait();
    // The thread has ended and took the worker's network objects with it; the worker itself
    // can go from here.
    delete m_worker;
    m_worker = nullptr;
    delete m_thread;
    m_thread = nullptr;
}

} // namespace qg

#include "update.moc"
