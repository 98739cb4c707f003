#pragma once
// What the project file can hold: its text fields keep 255 bytes of Windows-1252, and its
// password fields keep characters up to U+00FF, at most kMaxStoredPassword of them.
// The dialogs refuse other values where they are typed, saying so, and again before they close.
#include <QString>
#include <QValidator>

class QLineEdit;

#include "file/scrambler.h"

namespace qg {

constexpr int kMaxTextField = 255;
constexpr int kMaxStoredPassword = MaxStorablePasswordLength;

// Whether one UTF-16 code unit survives the field (a surrogate never does).
bool isStorableTextChar(char16_t c);
bool isStorablePasswordChar(char16_t c);

// Empty when the value can be stored as it is; else the reason, naming the field by label.
QString textFieldProblem(const QString &label, const QString &text);
QString passwordFieldProblem(const QString &label, const QString &password);

// Refuses typed or pasted input holding a character the field cannot store.
class StorableCharsValidator : public QValidator {
    Q_OBJECT
public:
    enum Kind { Text, Password };
    explicit StorableCharsValidator(Kind kind, QObject *parent = nullptr) : QValidator(parent), m_kind(kind) {}
    State validate(QString &input, int &pos) const override;
    // The character the last refusal was about; null after an accepted input.
    QChar refusedChar() const { return m_refused; }

private:
    Kind m_kind;
    mutable QChar m_refused;
};

// Gives edit a validator of its own of the kind, and a notice under the field naming each
// character it refuses, so that nothing typed or pasted vanishes without a word.
StorableCharsValidator *guardStorableChars(QLineEdit *edit, StorableCharsValidator::Kind kind);

} // namespace qg
