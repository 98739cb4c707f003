#include "ui_common_fieldcheck.h"

#include "file/cp1252.h"
#include "file/scrambler.h"

namespace qg {

bool IsStorableTextChar(char16_t c) {
    return IsCp1252Char(c);
}

bool IsStorablePasswordChar(char16_t c) {
    return c <= 0xFF;
}

namespace {
QString Shown(QChar c) {
    const QString code = QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("\"%1\" (U+%2)").arg(QString(c), code);
}

QString CleanLabel(QString label) {
    label.remove(QLatin1Char('&'));
    if (label.endsWith(QLatin1Char(':')))
        label.chop(1);
    return label;
}
} // namespace

QString TextFieldProblem(const QString &label, const QString &text) {
    for (QChar c : text) {
        if (!IsStorableTextChar(c.unicode()))
            return QStringLiteral("%1 holds the character %2, which the project file cannot store.")
                .arg(CleanLabel(label), Shown(c));
    }
    if (text.size() > kMaxTextField)
        return QStringLiteral("%1 is longer than %2 characters.").arg(CleanLabel(label)).arg(kMaxTextField);
    return QString();
}

QString PasswordFieldProblem(const QString &label, const QString &password) {
    for (QChar c : password) {
        if (!IsStorablePasswordChar(c.unicode()))
            return QStringLiteral("%1 holds the character %2, which the project file cannot store in a password.")
                .arg(CleanLabel(label), Shown(c));
    }
    if (!IsStorablePassword(password))
        return QStringLiteral("%1 is longer than %2 characters, which the project file cannot store.")
            .arg(CleanLabel(label))
            .arg(kMaxStoredPassword);
    return QString();
}

QValidator::State TStorableCharsValidator::validate(QString &input, int &) const {
    for (QChar c : input) {
        const bool ok = fKind == Text ? IsStorableTextChar(c.unicode()) : IsStorablePasswordChar(c.unicode());
        if (!ok)
            return Invalid;
    }
    return Acceptable;
}

} // namespace qg
