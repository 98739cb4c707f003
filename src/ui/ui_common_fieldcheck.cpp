/*
 * Decides what the project file can store: text fields are held to Windows-1252 characters,
 * passwords to codes up to 0xFF. The validator applies the character rules while the user types;
 * the two Problem functions apply them again with a length limit and return a message, or an empty
 * string when nothing is wrong. Characters are looked at before the length, so a bad character is
 * reported first.
 */
#include "ui_common_fieldcheck.h"

namespace qg {

bool IsStorableTextChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return true;
    // 0x80..0x9F of Windows-1252; the five unassigned bytes map to the same control codes.
    switch (c) {
    case 0x20AC: case 0x201A: case 0x0192: case 0x201E: case 0x2026: case 0x2020: case 0x2021:
    case 0x02C6: case 0x2030: case 0x0160: case 0x2039: case 0x0152: case 0x017D: case 0x2018:
    case 0x2019: case 0x201C: case 0x201D: case 0x2022: case 0x2013: case 0x2014: case 0x02DC:
    case 0x2122: case 0x0161: case 0x203A: case 0x0153: case 0x017E: case 0x0178:
    case 0x81: case 0x8D: case 0x8F: case 0x90: case 0x9D:
        return true;
    default:
        return false;
    }
}

// Differs from the text rule in both directions: U+20AC is fine in a text field but refused here,
// and U+0080 is the reverse.
bool IsStorablePasswordChar(char16_t c)
{
    return c <= 0xFF;
}

namespace {
QString Shown(QChar c)
{
    const QString code = QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("\"%1\" (U+%2)").arg(QString(c), code);
}

// Turns a dialog label such as "&Password:" into "Password" for use in a sentence.
QString CleanLabel(QString label)
{
    label.remove(QLatin1Char('&'));
    if (label.endsWith(QLatin1Char(':')))
        label.chop(1);
    return label;
}
} // namespace

QString TextFieldProblem(const QString &label, const QString &text)
{
    // A character beyond U+FFFF comes as two surrogates, and the first one is refused.
    for (QChar c : text) {
        if (!IsStorableTextChar(c.unicode()))
            return QStringLiteral("%1 holds the character %2, which the project file cannot store.")
                .arg(CleanLabel(label), Shown(c));
    }
    if (text.size() > kMaxTextField)
        return QStringLiteral("%1 is longer than %2 characters.").arg(CleanLabel(label)).arg(kMaxTextField);
    return QString();
}

QString PasswordFieldProblem(const QString &label, const QString &password)
{
    for (QChar c : password) {
        if (!IsStorablePasswordChar(c.unicode()))
            return QStringLiteral("%1 holds the character %2, which the project file cannot store in a password.")
                .arg(CleanLabel(label), Shown(c));
    }
    if (password.size() > kMaxStoredPassword)
        return QStringLiteral("%1 is longer than %2 characters, which the project file cannot store.")
            .arg(CleanLabel(label))
            .arg(kMaxStoredPassword);
    return QString();
}

QValidator::State TStorableCharsValidator::validate(QString &input, int &) const
{
    for (QChar c : input) {
        const bool ok = fKind == Text ? IsStorableTextChar(c.unicode()) : IsStorablePasswordChar(c.unicode());
        // Invalid makes the edit refuse the change; the length is not looked at here.
        if (!ok)
            return Invalid;
    }
    return Acceptable;
}

} // namespace qg
