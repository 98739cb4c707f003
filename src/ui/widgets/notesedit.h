#pragma once
// The notes box of the user dialog: plain text in which web, e-mail, news and file addresses
// are highlighted as they are typed and opened with a single click.
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <optional>

namespace qg {

enum class AddressKind { Web, Email, News, File, Other };

struct NoteAddress {
    qsizetype start = 0;
    qsizetype length = 0;
    AddressKind kind = AddressKind::Web;
    QString target; // what a click opens ("www.x.org" becomes "http://www.x.org", a bare mail address "mailto:...")

    bool operator==(const NoteAddress &) const = default;
};

// The addresses in one line of text. An address ends at a blank, comma or semicolon; full
// stops at its end (the end of a sentence) are not part of it.
QList<NoteAddress> findAddresses(const QString &line);

class NotesEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit NotesEdit(QWidget *parent = nullptr);
    // The address under a point of the viewport, if any.
    std::optional<NoteAddress> addressAt(const QPoint &viewportPos) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint m_pressPos;
    bool m_pressed = false;
};

} // namespace qg
