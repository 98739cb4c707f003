/*
 * Finds addresses in the text of the notes box, colours them and opens the one clicked.
 * findAddresses cuts a line into tokens and classify decides what each one is. Both the
 * highlighter and addressAt go through findAddresses, so what is coloured and what can be clicked
 * follow the same rules. A press is only remembered; the release decides whether it was a click
 * and hands the target to shellOpen.
 */
#include "ui/widgets/notesedit.h"

#include "ui/common/desktopshell.h"

#include <QMouseEvent>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextBlock>

namespace qg {

namespace {

bool isAddressEnd(QChar c) {
    return c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char(';');
}

bool startsWithCi(const QString &s, const char *prefix) {
    return s.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

std::optional<NoteAddress> classify(const QString &token) {
    static const QRegularExpression bareMail(QStringLiteral(R"(^[^@\s<>"]+@[^@\s<>"]+\.[^@\s<>".]+$)"));
    static const QRegularExpression otherScheme(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9+.-]+://\S+)"));
    NoteAddress a;
    a.target = token;
    if (startsWithCi(token, "http://") || startsWithCi(token, "https://") || startsWithCi(token, "ftp://")) {
        a.kind = AddressKind::Web;
    } else if (startsWithCi(token, "www.") && token.size() > 4) {
        a.kind = AddressKind::Web;
        a.target = QStringLiteral("http://") + token;
    } else if (startsWithCi(token, "mailto:") && token.size() > 7) {
        a.kind = AddressKind::Email;
    } else if (bareMail.match(token).hasMatch()) {
        a.kind = AddressKind::Email;
        a.target = QStringLiteral("mailto:") + token;
    } else if ((startsWithCi(token, "news:") && token.size() > 5) || startsWithCi(token, "nntp://") ||
               startsWithCi(token, "snews://")) {
        a.kind = AddressKind::News;
    } else if (startsWithCi(token, "file:") && token.size() > 5) {
        a.kind = AddressKind::File;
    } else if (otherScheme.match(token).hasMatch()) {
        a.kind = AddressKind::Other;
    } else {
        return std::nullopt;
    }
    return a;
}

class AddressHighlighter : public QSyntaxHighlighter {
public:
    explicit AddressHighlighter(QPlainTextEdit *edit) : QSyntaxHighlighter(edit->document()), m_edit(edit) {}

protected:
    // Qt runs this for each block whose text changed. The positions from findAddresses count from
    // the start of the block, as setFormat expects.
    void highlightBlock(const QString &text) override {
        const QPalette pal = m_edit->palette();
        for (const NoteAddress &a : findAddresses(text)) {
            QTextCharFormat f;
            switch (a.kind) {
            case AddressKind::Web:
            case AddressKind::Email:
                f.setFontUnderline(true);
                f.setForeground(pal.color(QPalette::Link));
                break;
            case AddressKind::News:
                f.setFontUnderline(true);
                f.setForeground(QColor(Qt::red));
                break;
            case AddressKind::File:
                f.setFontUnderline(true);
                f.setForeground(QColor(0xFF, 0x00, 0xFF));
                break;
            case AddressKind::Other:
                f.setFontItalic(true);
                f.setForeground(QColor(0xC0, 0xC0, 0xC0));
                f.setBackground(pal.color(QPalette::ToolTipBase));
                break;
            }
            setFormat(int(a.start), int(a.length), f);
        }
    }

private:
    QPlainTextEdit *m_edit;
};

} // namespace

QList<NoteAddress> findAddresses(const QString &line) {
    QList<NoteAddress> found;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && isAddressEnd(line.at(i)))
            ++i;
        qsizetype end = i;
        while (end < line.size() && !isAddressEnd(line.at(end)))
            ++end;
        qsizetype len = end - i;
        while (len > 0 && line.at(i + len - 1) == QLatin1Char('.'))
            --len;
        if (len > 0) {
            if (auto a = classify(line.mid(i, len))) {
                a->start = i;
                a->length = len;
                found.append(*a);
            }
        }
        // Going on from end, not from i + len, ensures progress: a token made of full stops alone
        // has len 0 and would be read again without end.
        i = end;
    }
    return found;
}

NotesEdit::NotesEdit(QWidget *parent) : QPlainTextEdit(parent) {
    // The document given to the base class becomes the highlighter's parent and deletes it, so no
    // pointer is kept.
    new AddressHighlighter(this);
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without tracking, move events arrive only while a button is held, and the pointer would not
    // change on hovering.
    viewport()->setMouseTracking(true);
}

// Works in two steps: the nearest gap between characters picks a candidate, then the rectangle
// between its first and last gap must contain the point. A click in the blank space right of a
// line snaps to the last gap, and only the second test turns it down.
std::optional<NoteAddress> NotesEdit::addressAt(const QPoint &viewportPos) const {
    const QTextCursor hit = cursorForPosition(viewportPos);
    const QTextBlock block = hit.block();
    const qsizetype pos = hit.positionInBlock();
    for (const NoteAddress &a : findAddresses(block.text())) {
        // Both ends count as inside, because the right half of the last character snaps to the gap
        // after it.
        if (pos < a.start || pos > a.start + a.length)
            continue;
        // cursorForPosition snaps to the nearest gap: the point itself must lie on the address.
        QTextCursor c(block);
        c.setPosition(block.position() + int(a.start));
        const QRect first = cursorRect(c);
        c.setPosition(block.position() + int(a.start + a.length));
        const QRect last = cursorRect(c);
        if (first.top() != last.top()) // wrapped over lines: the gap test is enough
            return a;
        if (QRect(QPoint(first.left(), first.top()), QPoint(last.left(), last.bottom())).contains(viewportPos))
            return a;
    }
    return std::nullopt;
}

void NotesEdit::mousePressEvent(QMouseEvent *event) {
    m_pressed = event->button() == Qt::LeftButton;
    m_pressPos = event->position().toPoint();
    QPlainTextEdit::mousePressEvent(event);
}

// The base class handles the release first, so that hasSelection sees the final selection. A move
// of 2 across and 1 down gives 3 and is still a click; 2 and 2 gives 4 and is not.
void NotesEdit::mouseReleaseEvent(QMouseEvent *event) {
    QPlainTextEdit::mouseReleaseEvent(event);
    // A click, not the end of a selection drag.
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       (event->position().toPoint() - m_pressPos).manhattanLength() < 4 && !textCursor().hasSelection();
    m_pressed = false;
    if (!click)
        return;
    if (auto a = addressAt(event->position().toPoint()))
        shellOpen(a->target);
}

void NotesEdit::mouseMoveEvent(QMouseEvent *event) {
    viewport()->setCursor(addressAt(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::IBeamCursor);
    QPlainTextEdit::mouseMoveEvent(event);
}

} // namespace qg
