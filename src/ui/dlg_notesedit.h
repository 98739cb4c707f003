#pragma once
// The notes box of the user dialog: plain text in which web, e-mail, news and file addresses
// are highlighted as they are typed and opened with a single click.
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <optional>

namespace qg {

enum class TAddressKind { Web, Email, News, File, Other };

struct TNoteAddress {
    qsizetype Start = 0;
    qsizetype Length = 0;
    TAddressKind Kind = TAddressKind::Web;
    QString Target; // what a click opens ("www.x.org" becomes "http://www.x.org", a bare mail address "mailto:...")

    bool operator==(const TNoteAddress &) const = default;
};

// The addresses in one line of text. An address ends at a blank, comma or semicolon; full
// stops at its end (the end of a sentence) are not part of it.
QList<TNoteAddress> FindAddresses(const QString &line);

class TNotesEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TNotesEdit(QWidget *parent = nullptr);
    // The address under a point of the viewport, if any.
    std::optional<TNoteAddress> AddressAt(const QPoint &viewportPos) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint fPressPos;
    bool fPressed = false;
};

} // namespace qg
