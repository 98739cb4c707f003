#include "ui_common_clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTimer>

namespace qg {

void CopyToClipboard(const QString &text, int clearAfterSeconds) {
    QClipboard *clipboard = QApplication::clipboard();
    if (clearAfterSeconds <= 0) {
        clipboard->setText(text);
        return;
    }
    auto *data = new QMimeData;
    data->setText(text);
    // Asks clipboard histories not to keep it.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    clipboard->setMimeData(data);
    QTimer::singleShot(clearAfterSeconds * 1000, qApp, [text] {
        QClipboard *cb = QApplication::clipboard();
        if (cb->text() == text)
            cb->clear();
    });
}

} // namespace qg
