#include "ui_common_shell.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

namespace qg {

namespace {
std::function<void(const QString &)> &OpenHandler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}
} // namespace

void SetShellOpenHandler(std::function<void(const QString &target)> handler)
{
    OpenHandler() = std::move(handler);
}

void ShellOpen(const QString &target)
{
    if (OpenHandler()) {
        OpenHandler()(target);
        return;
    }
    // A scheme of two letters or more; one letter would be a drive, which we treat as typed text.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    const QUrl url = scheme.match(target).hasMatch() ? QUrl(target, QUrl::TolerantMode) : QUrl::fromUserInput(target);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

} // namespace qg
