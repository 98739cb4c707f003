#include "ui/common/desktopshell.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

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

void shellOpen(const QString &target) {
    if (openHandler()) {
        openHandler()(target);
        return;
    }
    // A scheme of two letters or more; one letter would be a drive, which we treat as typed text.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    const QUrl url = scheme.match(target).hasMatch() ? QUrl(target, QUrl::TolerantMode) : QUrl::fromUserInput(target);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

} // namespace qg
