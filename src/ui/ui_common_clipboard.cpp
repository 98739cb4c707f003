/*
 * Puts text on the clipboard; a secret also carries a mark for clipboard managers and is taken off
 * by a timer if it is still there.
 */
#include "ui_common_clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTimer>

namespace qg {

namespace {

// Both the text and the mark must match, so the same words copied from elsewhere without the mark
// are left alone.
bool HoldsOurSecret(const QString &text) {
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return data && data->text() == text &&
           data->data(QLatin1String(kPasswordManagerHintFormat)) == QByteArrayLiteral("secret");
}

} // namespace

void CopyToClipboard(const QString &text, int clearAfterSeconds, bool secret) {
    QClipboard *clipboard = QApplication::clipboard();
    if (!secret) {
        clipboard->setText(text);
        return;
    }
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(QLatin1String(kPasswordManagerHintFormat), QByteArrayLiteral("secret"));
    // The clipboard takes ownership of data.
    clipboard->setMimeData(data);
    if (clearAfterSeconds <= 0)
        return;
    // Only our own copy goes: whatever the user copied since stays.
    QTimer::singleShot(clearAfterSeconds * 1000, qApp, [text] {
        if (HoldsOurSecret(text))
            QApplication::clipboard()->clear();
    });
}

} // namespace qg
