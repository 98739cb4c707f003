#include "ui/widgets/storablecharsvalidator.h"

#include "file/cp1252.h"
#include "file/scrambler.h"

namespace qg {

bool isStorableTextChar(char16_t c) {
    return isCp1252Char(c);
}

bool isStorablePasswordChar(char16_t c) {
    return c <= 0xFF;
}

namespace {
QString shown(QChar c) {
    const QString code = QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("\"%1\" (U+%2)").arg(QString(c), code);
}

QString cleanLabel(QString label) {
    label.remove(QLatin1Char('&'));
    if (label.endsWith(QLatin1Char(':')))
        label.chop(1);
    return label;
}
} // namespace

QString textFieldProblem(const QString &label, const QString &text) {
    for (QChar c : text) {
        if (!isStorableTextChar(c.unicode()))
            return QStringLiteral("%1 holds the character %2, which the project file cannot store.")
                .arg(cleanLabel(label), shown(c));
    }
    if (text.size() > kMaxTextField)
        return QStringLiteral("%1 is longer than %2 characters.").arg(cleanLabel(label)).arg(kMaxTextField);
    return QString();
}

QString passwordFieldProblem(const QString &label, const QString &password) {
    for (QChar c : password) {
        if (!isStorablePasswordChar(c.unicode()))
            return QStringLiteral("%1 holds the character %2, which the project file cannot store in a password.")
                .arg(cleanLabel(label), shown(c));
    }
    if (!isStorablePassword(password))
        return QStringLiteral("%1 is longer than %2 characters, which the project file cannot store.")
            .arg(cleanLabel(label))
            .arg(kMaxStoredPassword);
    return QString();
}

QValidator::State StorableCharsValidator::validate(QString &input, int &) const {
    for (QChar c : input) {
        const bool ok = m_kind == Kind::Text ? isStorableTextChar(c.unicode()) : isStorablePasswordChar(c.unicode());
        if (!ok)
            return Invalid;
    }
    return Acceptable;
}

} // namespace qg
