/*
 * Puts text on the clipboard; a secret with a positive delay also starts a one-shot timer that
 * later takes it off again if it is still there.
 */
#include "ui/common/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTimer>

namespace qg {

namespace {

// Matching text is not enough: the same words copied from another program lack the hint entry, so
// they stay.
bool holdsOurSecret(const QString &text) {
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return data && data->text() == text &&
           data->data(QLatin1String(kPasswordManagerHintFormat)) == QByteArrayLiteral("secret");
}

int gPendingClears = 0;

} // namespace

int pendingClipboardClears() { return gPendingClears; }

void copyToClipboard(const QString &text, int clearAfterSeconds, bool secret) {
    QClipboard *clipboard = QApplication::clipboard();
    if (!secret) {
        clipboard->setText(text);
        return;
    }
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(QLatin1String(kPasswordManagerHintFormat), QByteArrayLiteral("secret"));
    clipboard->setMimeData(data);
    if (clearAfterSeconds <= 0)
        return;
    // Only our own copy goes: whatever the user copied since stays.
    ++gPendingClears;
    QTimer::singleShot(clearAfterSeconds * 1000, qApp, [text] {
        if (holdsOurSecret(text))
            QApplication::clipboard()->clear();
        // Counted down whether or not the clipboard was cleared, so 0 means every timer has run.
        --gPendingClears;
    });
}

} // namespace qg
