/*
 * Checks text against what the project file can hold, at two moments. While the user types,
 * guardStorableChars lets a validator refuse characters and announceRefusals explain it. For a
 * complete value, textFieldProblem and passwordFieldProblem return a message, and they test the
 * length too, which the validator leaves alone. Both ways share the same two character tests, so
 * they agree on which characters pass.
 */
#include "ui/widgets/storablecharsvalidator.h"

#include "file/cp1252.h"
#include "file/scrambler.h"
#include "ui/widgets/fieldnotice.h"

#include <QLineEdit>

namespace qg {

bool isStorableTextChar(char16_t c) {
    return isCp1252Char(c);
}

bool isStorablePasswordChar(char16_t c) {
    return c <= 0xFF;
}

namespace {
// Turns a dialog label into a name for use in a sentence: "&Name:" becomes "Name".
QString cleanLabel(QString label) {
    label.remove(QLatin1Char('&'));
    if (label.endsWith(QLatin1Char(':')))
        label.chop(1);
    return label;
}
} // namespace

// Characters come before length, so a text with both problems is reported for its first bad
// character. 255 characters pass, 256 do not.
QString textFieldProblem(const QString &label, const QString &text) {
    for (QChar c : text) {
        if (!isStorableTextChar(c.unicode()))
            return StorableCharsValidator::tr("%1 holds the character %2, which the project file cannot store.")
                .arg(cleanLabel(label), describeChar(c));
    }
    if (text.size() > kMaxTextField)
        return StorableCharsValidator::tr("%1 is longer than %2 characters.").arg(cleanLabel(label)).arg(kMaxTextField);
    return QString();
}

QString passwordFieldProblem(const QString &label, const QString &password) {
    for (QChar c : password) {
        if (!isStorablePasswordChar(c.unicode()))
            return StorableCharsValidator::tr("%1 holds the character %2, which the project file cannot store in a password.")
                .arg(cleanLabel(label), describeChar(c));
    }
    // Each character has passed by now, so a refusal here is reported as one of length.
    if (!isStorablePassword(password))
        return StorableCharsValidator::tr("%1 is longer than %2 characters, which the project file cannot store.")
            .arg(cleanLabel(label))
            .arg(kMaxStoredPassword);
    return QString();
}

// Stops at the first bad character and keeps it for refusedChar. Clearing m_refused first matters:
// a character left from an earlier call would be named in a later notice.
QValidator::State StorableCharsValidator::validate(QString &input, int &) const {
    m_refused = QChar();
    for (QChar c : input) {
        const bool ok = m_kind == Kind::Password ? isStorablePasswordChar(c.unicode()) : isStorableTextChar(c.unicode());
        if (!ok) {
            m_refused = c;
            return Invalid;
        }
    }
    return Acceptable;
}

// The edit is the validator's parent and also the context of the connection, so the pointer
// captured below is not used after the edit is gone.
StorableCharsValidator *guardStorableChars(QLineEdit *edit, StorableCharsValidator::Kind kind) {
    auto *validator = new StorableCharsValidator(kind, edit);
    edit->setValidator(validator);
    announceRefusals(edit, [validator] { return validator->refusedChar(); },
                     kind == StorableCharsValidator::Password
                         ? StorableCharsValidator::tr("cannot be stored in a password; it was left out.")
                         : StorableCharsValidator::tr("cannot be stored in the project file; it was left out."));
    return validator;
}

} // namespace qg
