#include "app/update.h"

#include "app/inifile.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#ifndef QG_VERSION
#define QG_VERSION "0.0.0.0"
#endif

namespace qg {

namespace {

QString &ProgramVersionOverride() {
    static QString v;
    return v;
}

// Strictly digits: no sign, no blanks, no other number forms.
std::optional<qint64> ReadDigits(QStringView s) {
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

// The desktop's proxy settings (http_proxy and friends), as a browser would use them; the
// machine itself is always reached directly.
class TSystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override {
        const QString host = query.peerHostName();
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback())
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

} // namespace

QString UpdateFileKey() {
    return QStringLiteral("quillgate");
}

QString ProgramVersion() {
    if (!ProgramVersionOverride().isEmpty())
        return ProgramVersionOverride();
    // The build gives "a.b.c" or "a.b.c.d"; the comparison wants all four numbers.
    QStringList parts = QString::fromLatin1(QG_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts.mid(0, 4).join(QLatin1Char('.'));
}

void SetProgramVersionForTesting(const QString &version) {
    ProgramVersionOverride() = version;
}

std::optional<qint64> VersionNumber(const QString &version) {
    QString digits = version;
    digits.remove(QLatin1Char('.'));
    return ReadDigits(digits);
}

bool IsNewerVersion(const QString &candidate, const QString &current) {
    const auto c = VersionNumber(candidate);
    const auto p = VersionNumber(current);
    return c && p && *c > *p;
}

QString BitnessSuffix() {
    return sizeof(void *) == 4 ? QStringLiteral(" (32-bit)") : QString();
}

QString GetDisplayVersion(const QString &version, bool withBitness) {
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return {};
    qint64 n[4];
    for (int i = 0; i < 4; ++i) {
        const auto v = ReadDigits(parts[i]);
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
        s += BitnessSuffix();
    return s;
}

TVersionInfo ParseVersionFile(const QByteArray &bytes, const QString &key) {
    const TIniFile ini = TIniFile::FromBytes(bytes);
    TVersionInfo info;
    info.CurrentVersion = ini.ReadString(QStringLiteral("CurrentVersions"), key);
    info.DownloadURL = ini.ReadString(QStringLiteral("DownloadURL"), key);
    info.ReleaseDate = ini.ReadString(QStringLiteral("DateReleased"), QStringLiteral("Date"));
    info.BetaVer = ini.ReadString(QStringLiteral("BetaVersions"), key);
    // The number of entries gives the number of lines; line i is the key named i, so a gap
    // in the numbering shows as an empty line.
    const QString history = QStringLiteral("CurrentHistory");
    const qsizetype count = ini.ReadSection(history).size();
    info.Changes.reserve(count);
    for (qsizetype i = 1; i <= count; ++i)
        info.Changes << ini.ReadString(history, QString::number(i));
    return info;
}

QString BetaFooter(const QString &betaVer, const QString &programVersion) {
    if (betaVer.isEmpty())
        return {};
    const QString v = betaVer.left(7);
    const qsizetype bar = betaVer.indexOf(QLatin1Char('|'));
    const QString label = bar < 0 ? QString() : betaVer.mid(bar + 1);
    if (!IsNewerVersion(v, programVersion))
        return {};
    return QStringLiteral("Version ") + GetDisplayVersion(v, true) + QStringLiteral(" Beta ") + label +
           QStringLiteral(" is available to registered users");
}

TUpdateDecision DecideUpdate(const TVersionInfo &info, const QString &programVersion, bool automatic) {
    TUpdateDecision d;
    if (!VersionNumber(info.CurrentVersion)) {
        d.Message = automatic ? TUpdateMessage::None : TUpdateMessage::Malformed;
        return d;
    }
    if (IsNewerVersion(info.CurrentVersion, programVersion)) {
        d.Message = TUpdateMessage::NewVersion;
        return d;
    }
    if (automatic)
        return d;
    d.Message = TUpdateMessage::UpToDate;
    d.Footer = BetaFooter(info.BetaVer, programVersion);
    return d;
}

TUpdateDecision DecideDownloadFailed(bool automatic) {
    TUpdateDecision d;
    d.Message = automatic ? TUpdateMessage::None : TUpdateMessage::DownloadFailed;
    return d;
}

bool IsFetchableUrl(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Lives on the download thread: owns the network access there and reports once.
class TDownloadWorker : public QObject {
    Q_OBJECT
public:
    TDownloadWorker(const QUrl &url, int timeLimitMs) : fUrl(url), fTimeLimitMs(timeLimitMs) {}

    void run() {
        fNam = new QNetworkAccessManager(this);
        fNam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        fNam->setProxyFactory(new TSystemProxyFactory);
        QNetworkRequest request(fUrl);
        // A fresh copy every time, from the server and from any cache between.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Pragma", "no-cache");
        request.setMaximumRedirectsAllowed(5);
        request.setTransferTimeout(fTimeLimitMs);
        fReply = fNam->get(request);
        connect(fReply, &QNetworkReply::readyRead, this, [this] {
            if (fReply && fReply->bytesAvailable() > kMaxVersionFileSize)
                fail(QStringLiteral("The version information file is too large"));
        });
        connect(fReply, &QNetworkReply::finished, this, &TDownloadWorker::replyFinished);
        // The transfer timeout catches a silent server; this one a slow trickle.
        fTimer = new QTimer(this);
        fTimer->setSingleShot(true);
        connect(fTimer, &QTimer::timeout, this, [this] { fail(QStringLiteral("The download timed out")); });
        fTimer->start(fTimeLimitMs);
    }

    // Drops the request without reporting; runs on the download thread.
    void cancel() {
        fDone = true;
        cleanup();
    }

signals:
    void done(bool ok, const QByteArray &data, const QString &error);

private:
    void replyFinished() {
        if (fDone || !fReply)
            return;
        if (fReply->error() != QNetworkReply::NoError) {
            fail(fReply->errorString());
            return;
        }
        const int status = fReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299) {
            fail(QStringLiteral("The server answered with status %1").arg(status));
            return;
        }
        const QByteArray data = fReply->readAll();
        if (data.size() > kMaxVersionFileSize) {
            fail(QStringLiteral("The version information file is too large"));
            return;
        }
        finish(true, data, QString());
    }

    void fail(const QString &error) { finish(false, QByteArray(), error); }

    void finish(bool ok, const QByteArray &data, const QString &error) {
        if (fDone)
            return;
        fDone = true;
        cleanup();
        emit done(ok, data, error);
    }

    void cleanup() {
        if (fTimer)
            fTimer->stop();
        if (fReply) {
            QNetworkReply *reply = fReply;
            fReply = nullptr;
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
        // Everything made on this thread goes on this thread, when its loop ends.
        if (fTimer) {
            fTimer->deleteLater();
            fTimer = nullptr;
        }
        if (fNam) {
            fNam->deleteLater();
            fNam = nullptr;
        }
    }

    QUrl fUrl;
    int fTimeLimitMs;
    QNetworkAccessManager *fNam = nullptr;
    QPointer<QNetworkReply> fReply;
    QPointer<QTimer> fTimer;
    bool fDone = false;
};

TVInfoDownload::TVInfoDownload(QObject *parent) : QObject(parent) {}

TVInfoDownload::~TVInfoDownload() {
    if (fWorker) {
        TDownloadWorker *worker = fWorker;
        QMetaObject::invokeMethod(
            worker, [worker] { worker->cancel(); }, Qt::BlockingQueuedConnection);
    }
    stopThread();
}

bool TVInfoDownload::Start(const QUrl &url, int timeLimitMs) {
    if (IsRunning())
        return false;
    if (!IsFetchableUrl(url)) {
        // Reported from the event loop, as a real download would be.
        QMetaObject::invokeMethod(
            this, [this] { emit finished(false, QByteArray(), QStringLiteral("Not a web address")); },
            Qt::QueuedConnection);
        return true;
    }
    fThread = new QThread;
    fThread->setObjectName(QStringLiteral("VInfoDownload"));
    fWorker = new TDownloadWorker(url, timeLimitMs > 0 ? timeLimitMs : kDefaultUpdateTimeLimitMs);
    fWorker->moveToThread(fThread);
    connect(fThread, &QThread::started, fWorker, &TDownloadWorker::run);
    connect(fWorker, &TDownloadWorker::done, this, &TVInfoDownload::workerDone, Qt::QueuedConnection);
    fThread->start(QThread::HighestPriority);
    return true;
}

void TVInfoDownload::workerDone(bool ok, const QByteArray &data, const QString &error) {
    stopThread();
    emit finished(ok, data, error);
}

void TVInfoDownload::stopThread() {
    if (!fThread)
        return;
    fThread->quit();
    fThread->wait();
    // The thread has ended and took the worker's network objects with it; the worker itself
    // can go from here.
    delete fWorker;
    fWorker = nullptr;
    delete fThread;
    fThread = nullptr;
}

} // namespace qg

#include "update.moc"
