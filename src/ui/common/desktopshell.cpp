#include "ui/common/desktopshell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace qg {

namespace {
std::function<void(const QString &)> &openHandler() {
    static std::function<void(const QString &)> handler;
    return handler;
}
} // namespace

void setShellOpenHandler(std::function<void(const QString &target)> handler) {
    openHandler() = std::move(handler);
}

namespace {
QUrl addressOf(const QString &target) {
    // A scheme of two letters or more; one letter would be a drive, which we treat as typed text.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(target).hasMatch() ? QUrl(target, QUrl::TolerantMode) : QUrl::fromUserInput(target);
}
} // namespace

void shellOpen(const QString &target) {
    if (openHandler()) {
        openHandler()(target);
        return;
    }
    const QUrl url = addressOf(target);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

void openAddress(const QString &target, QObject *context, std::function<void(const QString &reason)> failed) {
    if (openHandler()) {
        openHandler()(target);
        return;
    }
    QPointer<QObject> guard(context);
    auto fail = [guard, failed](const QString &reason) {
        if (guard)
            failed(reason);
    };
    const QUrl url = addressOf(target);
    if (!url.isValid()) {
        QTimer::singleShot(0, context, [fail] { fail(QCoreApplication::translate("qg::DesktopShell", "It is not a valid address.")); });
        return;
    }
    // QDesktopServices counts a started xdg-open as success, even when xdg-open then finds no
    // program for the address; running it ourselves lets us read its exit code.
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        if (!QDesktopServices::openUrl(url))
            QTimer::singleShot(0, context, [fail] {
                fail(QCoreApplication::translate("qg::DesktopShell", "No program to open it was found."));
            });
        return;
    }
    // Not parented: closing the window must not end a browser that xdg-open runs in the foreground.
    auto *process = new QProcess;
    process->setProgram(xdgOpen);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    QObject::connect(process, &QProcess::errorOccurred, process, [process, fail](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        fail(QCoreApplication::translate("qg::DesktopShell", "xdg-open could not be started."));
        process->deleteLater();
    });
    // Only the last line of what it says is kept: a browser run in the foreground may talk for hours.
    auto said = std::make_shared<QString>();
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process, said] {
        const QString line = QString::fromLocal8Bit(process->readAllStandardError()).trimmed().section(QLatin1Char('\n'), -1);
        if (!line.isEmpty())
            *said = line;
    });
    QObject::connect(process, &QProcess::finished, process, [process, fail, said](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            fail(said->isEmpty() ? QCoreApplication::translate("qg::DesktopShell", "xdg-open ended with code %1.").arg(code)
                                 : *said);
        process->deleteLater();
    });
    process->start();
}

} // namespace qg
