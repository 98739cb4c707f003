/*
 * Finds addresses in plain text, colours them and opens them on a click. FindAddresses cuts a line
 * into tokens and Classify gives each a kind and a target to open. The highlighter and AddressAt
 * both use FindAddresses, so the coloured text and the clickable text stay the same. The mouse
 * handlers ask AddressAt for the cursor shape and for the address to open.
 */
#include "dlg_notesedit.h"

#include "ui_common_shell.h"

#include <QMouseEvent>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextBlock>

namespace qg {

namespace {

bool IsAddressEnd(QChar c)
{
    return c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char(';');
}

bool StartsWithCi(const QString &s, const char *prefix)
{
    return s.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// The first matching test wins, so the order matters: nntp and snews would also fit the general
// scheme pattern and must be tested before it. The length tests reject a bare prefix, such as
// "mailto:" with its 7 characters.
std::optional<TNoteAddress> Classify(const QString &token)
{
    // Requires exactly one at sign and, after it, a full stop with text on both sides. Being
    // static, the patterns are built once, on the first call.
    static const QRegularExpression bareMail(QStringLiteral(R"(^[^@\s<>"]+@[^@\s<>"]+\.[^@\s<>".]+$)"));
    static const QRegularExpression otherScheme(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9+.-]+://\S+)"));
    TNoteAddress a;
    // The token itself is the target unless it lacks a scheme; those branches put one in front.
    a.Target = token;
    if (StartsWithCi(token, "http://") || StartsWithCi(token, "https://") || StartsWithCi(token, "ftp://")) {
        a.Kind = TAddressKind::Web;
    } else if (StartsWithCi(token, "www.") && token.size() > 4) {
        a.Kind = TAddressKind::Web;
        a.Target = QStringLiteral("http://") + token;
    } else if (StartsWithCi(token, "mailto:") && token.size() > 7) {
        a.Kind = TAddressKind::Email;
    } else if (bareMail.match(token).hasMatch()) {
        a.Kind = TAddressKind::Email;
        a.Target = QStringLiteral("mailto:") + token;
    } else if ((StartsWithCi(token, "news:") && token.size() > 5) || StartsWithCi(token, "nntp://") ||
               StartsWithCi(token, "snews://")) {
        a.Kind = TAddressKind::News;
    } else if (StartsWithCi(token, "file:") && token.size() > 5) {
        a.Kind = TAddressKind::File;
    } else if (otherScheme.match(token).hasMatch()) {
        a.Kind = TAddressKind::Other;
    } else {
        return std::nullopt;
    }
    return a;
}

class TAddressHighlighter : public QSyntaxHighlighter {
public:
    explicit TAddressHighlighter(QPlainTextEdit *edit) : QSyntaxHighlighter(edit->document()), fEdit(edit) {}

protected:
    void highlightBlock(const QString &text) override
    {
        // Read for each block, so text highlighted after a palette change gets the new colours.
        const QPalette pal = fEdit->palette();
        for (const TNoteAddress &a : FindAddresses(text)) {
            QTextCharFormat f;
            switch (a.Kind) {
            case TAddressKind::Web:
            case TAddressKind::Email:
                f.setFontUnderline(true);
                f.setForeground(pal.color(QPalette::Link));
                break;
            case TAddressKind::News:
                f.setFontUnderline(true);
                f.setForeground(QColor(Qt::red));
                break;
            case TAddressKind::File:
                f.setFontUnderline(true);
                f.setForeground(QColor(0xFF, 0x00, 0xFF));
                break;
            case TAddressKind::Other:
                f.setFontItalic(true);
                f.setForeground(QColor(0xC0, 0xC0, 0xC0));
                f.setBackground(pal.color(QPalette::ToolTipBase));
                break;
            }
            setFormat(int(a.Start), int(a.Length), f);
        }
    }

private:
    QPlainTextEdit *fEdit;
};

} // namespace

QList<TNoteAddress> FindAddresses(const QString &line)
{
    QList<TNoteAddress> found;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsAddressEnd(line.at(i)))
            ++i;
        qsizetype end = i;
        while (end < line.size() && !IsAddressEnd(line.at(end)))
            ++end;
        qsizetype len = end - i;
        while (len > 0 && line.at(i + len - 1) == QLatin1Char('.'))
            --len;
        if (len > 0) {
            if (auto a = Classify(line.mid(i, len))) {
                a->Start = i;
                a->Length = len;
                found.append(*a);
            }
        }
        // Continues after the whole token, trimmed full stops included, so they are not scanned
        // again.
        i = end;
    }
    return found;
}

TNotesEdit::TNotesEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    // The highlighter is a child of the document, which deletes it.
    new TAddressHighlighter(this);
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without tracking, move events would arrive only while a button is held, and the hand cursor
    // would not show on hovering.
    viewport()->setMouseTracking(true);
}

std::optional<TNoteAddress> TNotesEdit::AddressAt(const QPoint &viewportPos) const
{
    const QTextCursor hit = cursorForPosition(viewportPos);
    const QTextBlock block = hit.block();
    const qsizetype pos = hit.positionInBlock();
    for (const TNoteAddress &a : FindAddresses(block.text())) {
        // Both ends count as inside, because a click on the right half of the last character snaps
        // to the gap behind it.
        if (pos < a.Start || pos > a.Start + a.Length)
            continue;
        // cursorForPosition snaps to the nearest gap: the point itself must lie on the address.
        QTextCursor c(block);
        c.setPosition(block.position() + int(a.Start));
        const QRect first = cursorRect(c);
        c.setPosition(block.position() + int(a.Start + a.Length));
        const QRect last = cursorRect(c);
        if (first.top() != last.top()) // wrapped over lines: the gap test is enough
            return a;
        // On a single line the point must lie between the two gaps, so blank space to the right of
        // a closing address does not count.
        if (QRect(QPoint(first.left(), first.top()), QPoint(last.left(), last.bottom())).contains(viewportPos))
            return a;
    }
    return std::nullopt;
}

void TNotesEdit::mousePressEvent(QMouseEvent *event)
{
    fPressed = event->button() == Qt::LeftButton;
    fPressPos = event->position().toPoint();
    QPlainTextEdit::mousePressEvent(event);
}

void TNotesEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class goes first so that the selection is up to date when it is tested below.
    // Movement is the sum of both axes: 2 and 1 pixels still make a click, 2 and 2 do not.
    QPlainTextEdit::mouseReleaseEvent(event);
    // A click, not the end of a selection drag.
    const bool click = fPressed && event->button() == Qt::LeftButton &&
                       (event->position().toPoint() - fPressPos).manhattanLength() < 4 &&
                       !textCursor().hasSelection();
    fPressed = false;
    if (!click)
        return;
    if (auto a = AddressAt(event->position().toPoint()))
        ShellOpen(a->Target);
}

void TNotesEdit::mouseMoveEvent(QMouseEvent *event)
{
    viewport()->setCursor(AddressAt(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::IBeamCursor);
    QPlainTextEdit::mouseMoveEvent(event);
}

} // namespace qg
