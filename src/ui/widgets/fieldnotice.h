#pragma once
// FieldNotice: a short message that appears just under a field for a few seconds, used where
// the field refuses something typed or pasted, so that nothing vanishes without a word.
// One notice per window, reused by all its fields; it takes no focus and no input.
#include <QLabel>
#include <functional>

class QLineEdit;
class QTimer;

namespace qg {

class FieldNotice : public QLabel {
    Q_OBJECT
public:
    // Shows text under field (above it when there is no room below) and hides it again later.
    static void showUnder(QWidget *field, const QString &text);
    // The notice of field's window, or null when none has been shown there yet.
    static FieldNotice *of(const QWidget *field);

    static constexpr int kShowMilliseconds = 4000;

private:
    explicit FieldNotice(QWidget *window);
    QTimer *m_hideTimer;
};

// Shows a notice naming the character whenever edit's validator refuses input; a refusal for
// the length says how many characters fit. refusedChar gives the character the validator
// last refused (null when the refusal was not about a character).
void announceRefusals(QLineEdit *edit, std::function<QChar()> refusedChar, const QString &charReason);

// How a refused character is named to the user: "Ł" (U+0141).
QString describeChar(QChar c);

} // namespace qg
