/*
 * Puts a short-lived message into a label that is a child of the field's own window. The label is
 * kept in no variable: of finds it again by its object name, and showUnder creates it when that
 * search comes back empty. showUnder then sizes, places and raises it and starts its hide timer.
 * announceRefusals ties this to a line edit, so that rejected input leads to a message.
 */
#include "ui/widgets/fieldnotice.h"

#include <QLineEdit>
#include <QTimer>

namespace qg {

FieldNotice::FieldNotice(QWidget *window) : QLabel(window), m_hideTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("fieldNotice"));
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(3);
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(kShowMilliseconds);
    connect(m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

FieldNotice *FieldNotice::of(const QWidget *field) {
    return field ? field->window()->findChild<FieldNotice *>(QStringLiteral("fieldNotice"), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

void FieldNotice::showUnder(QWidget *field, const QString &text) {
    QWidget *window = field->window();
    FieldNotice *notice = of(field);
    if (!notice)
        notice = new FieldNotice(window);
    notice->setText(text);
    // The size must be settled first, as the placement below reads the notice's height and width.
    notice->adjustSize();
    QPoint at = field->mapTo(window, QPoint(0, field->height() + 1));
    // In a window 400 high, a field at y 370 and 24 high puts a notice 20 high at 395; it would
    // end at 415, so it moves up to 370 - 20 - 1 = 349.
    if (at.y() + notice->height() > window->height())
        at.setY(field->mapTo(window, QPoint(0, 0)).y() - notice->height() - 1);
    // qMax keeps the upper bound from falling below the lower one when the notice is wider than
    // the window; it then starts at the left edge.
    at.setX(qBound(0, at.x(), qMax(0, window->width() - notice->width())));
    notice->move(at);
    notice->raise();
    notice->show();
    // Starting a running timer restarts it, so a newer message gets its full time.
    notice->m_hideTimer->start();
}

QString describeChar(QChar c) {
    const QString code = QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("\"%1\" (U+%2)").arg(QString(c), code);
}

void announceRefusals(QLineEdit *edit, std::function<QChar()> refusedChar, const QString &charReason) {
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit, refusedChar = std::move(refusedChar), charReason] {
        const QChar c = refusedChar ? refusedChar() : QChar();
        if (!c.isNull())
            FieldNotice::showUnder(edit, describeChar(c) + QLatin1Char(' ') + charReason);
        else if (edit->text().size() >= edit->maxLength())
            FieldNotice::showUnder(edit, FieldNotice::tr("This field holds at most %1 characters.").arg(edit->maxLength()));
    });
}

} // namespace qg
