#include "app/inifile.h"

#include <QFile>
#include <QSaveFile>

namespace qg {

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString unquote(const QString &v)
{
    if (v.size() >= 2) {
        const QChar f = v.front();
        if ((f == QLatin1Char('"') || f == QLatin1Char('\'')) && v.back() == f)
            return v.mid(1, v.size() - 2);
    }
    return v;
}

// A value reads back unchanged unless blanks at its ends would be trimmed or a pair of quotes
// around it would be taken off; such a value is written inside another pair of quotes.
QString quoteForWriting(const QString &v)
{
    if (v.isEmpty())
        return v;
    const bool blankEnds = v.front().isSpace() || v.back().isSpace();
    if (blankEnds || unquote(v) != v)
        return QLatin1Char('"') + v + QLatin1Char('"');
    return v;
}

// One line per key, so line breaks inside a value cannot be kept; they become blanks.
QString oneLine(QString v)
{
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v;
}

} // namespace

TIniFile::TIniFile(const QString &fileName) : fFileName(fileName)
{
    QFile f(fileName);
    if (f.open(QIODevice::ReadOnly))
        fSections = FromBytes(f.readAll()).fSections;
}

TIniFile TIniFile::FromBytes(const QByteArray &bytes)
{
    TIniFile ini;
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    const QString text = QString::fromUtf8(data);
    ini.fSections.append(TSection{});
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString raw = lines[i];
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        if (i == lines.size() - 1 && raw.isEmpty())
            break; // the final line break adds no line
        const QString t = raw.trimmed();
        if (t.startsWith(QLatin1Char('['))) {
            const qsizetype close = t.indexOf(QLatin1Char(']'));
            ini.fSections.append(TSection{(close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed(), {}});
            continue;
        }
        TLine line;
        line.Raw = raw;
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (eq > 0 && !t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#'))) {
            line.Key = t.left(eq).trimmed();
            line.Value = unquote(t.mid(eq + 1).trimmed());
        }
        ini.fSections.last().Lines.append(line);
    }
    return ini;
}

const TIniFile::TSection *TIniFile::findSection(const QString &section) const
{
    for (const TSection &s : fSections)
        if (!s.Name.isEmpty() && sameName(s.Name, section))
            return &s;
    return nullptr;
}

TIniFile::TSection *TIniFile::findSection(const QString &section)
{
    return const_cast<TSection *>(std::as_const(*this).findSection(section));
}

const TIniFile::TLine *TIniFile::findLine(const QString &section, const QString &key) const
{
    const TSection *s = findSection(section);
    if (!s)
        return nullptr;
    for (const TLine &l : s->Lines)
        if (!l.Key.isEmpty() && sameName(l.Key, key))
            return &l;
    return nullptr;
}

bool TIniFile::SectionExists(const QString &section) const { return findSection(section) != nullptr; }

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    return findLine(section, key) != nullptr;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const TLine *l = findLine(section, key);
    return l ? l->Value : def;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const TLine *l = findLine(section, key);
    if (!l)
        return def;
    bool ok = false;
    const int v = l->Value.toInt(&ok, 10);
    return ok ? v : def;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    if (const TSection *s = findSection(section))
        for (const TLine &l : s->Lines)
            if (!l.Key.isEmpty())
                keys.append(l.Key);
    return keys;
}

QList<QPair<QString, QString>> TIniFile::ReadSectionValues(const QString &section) const
{
    QList<QPair<QString, QString>> values;
    if (const TSection *s = findSection(section))
        for (const TLine &l : s->Lines)
            if (!l.Key.isEmpty())
                values.append({l.Key, l.Value});
    return values;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QString k = oneLine(key).trimmed();
    const QString v = oneLine(value);
    TSection *s = findSection(section);
    if (!s) {
        fSections.append(TSection{oneLine(section).trimmed(), {}});
        s = &fSections.last();
    }
    for (TLine &l : s->Lines) {
        if (!l.Key.isEmpty() && sameName(l.Key, k)) {
            l.Value = v;
            l.Raw.clear();
            return;
        }
    }
    // After the section's last key, ahead of the blank lines that close it.
    qsizetype at = s->Lines.size();
    while (at > 0 && s->Lines[at - 1].Key.isEmpty() && s->Lines[at - 1].Raw.trimmed().isEmpty())
        --at;
    s->Lines.insert(at, TLine{k, v, {}});
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    if (TSection *s = findSection(section))
        s->Lines.removeIf([&](const TLine &l) { return !l.Key.isEmpty() && sameName(l.Key, key); });
}

void TIniFile::EraseSection(const QString &section)
{
    fSections.removeIf([&](const TSection &s) { return !s.Name.isEmpty() && sameName(s.Name, section); });
}

QByteArray TIniFile::ToBytes() const
{
    QString out;
    for (const TSection &s : fSections) {
        if (!s.Name.isEmpty()) {
            out += QLatin1Char('[') + s.Name + QLatin1String("]\n");
        } else if (s.Lines.isEmpty()) {
            continue;
        }
        for (const TLine &l : s.Lines) {
            if (l.Key.isEmpty() || !l.Raw.isEmpty())
                out += l.Raw;
            else
                out += l.Key + QLatin1Char('=') + quoteForWriting(l.Value);
            out += QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}

bool TIniFile::UpdateFile(QString *error) const
{
    QSaveFile f(fFileName);
    const QByteArray bytes = ToBytes();
    // A failed flush is checked before commit(), which would otherwise rename a cut file into place.
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush() && f.commit())
        return true;
    if (error)
        *error = QStringLiteral("Unable to write to %1").arg(fFileName);
    return false;
}

} // namespace qg
