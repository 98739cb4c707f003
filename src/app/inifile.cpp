/*
 * Parses INI text into an ordered list of sections, each holding its lines in order, answers reads
 * from that list and turns it back into bytes. The typed reads go through findLine, and the typed
 * writes end in writeString. Each line keeps its original text beside the parsed key and value; a
 * write clears that text, and toBytes rebuilds just the keyed lines that have none, so untouched
 * lines come back as they were. Edits stay in memory until updateFile saves them.
 */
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
    // A pair needs two characters, so a value that is one lone quote stays as it is.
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
    // Example: "a" with its quotes would read back as a, so it is written as ""a"", and unquote
    // takes off just the outer pair.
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

IniFile::IniFile(const QString &fileName) : m_fileName(fileName)
{
    // Only the sections are taken from the parsed object, whose own file name is empty. If the
    // file cannot be opened the name is still kept, so updateFile can create it.
    QFile f(fileName);
    if (f.open(QIODevice::ReadOnly))
        m_sections = fromBytes(f.readAll()).m_sections;
}

IniFile IniFile::fromBytes(const QByteArray &bytes)
{
    IniFile ini;
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    const QString text = QString::fromUtf8(data);
    // The nameless section comes first, so last() below has somewhere to append even when the text
    // starts without a header.
    ini.m_sections.append(Section{});
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString raw = lines[i];
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        // "a\n" splits into "a" and an empty string; keeping the second would add a blank line at
        // each load and save.
        if (i == lines.size() - 1 && raw.isEmpty())
            break; // the final line break adds no line
        const QString t = raw.trimmed();
        if (t.startsWith(QLatin1Char('['))) {
            const qsizetype close = t.indexOf(QLatin1Char(']'));
            ini.m_sections.append(Section{(close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed(), {}});
            continue;
        }
        Line line;
        line.raw = raw;
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        // A line without =, or with = in front, gets no key and lives on through raw alone. The
        // first = splits, so a=b=c has the key a and the value b=c.
        if (eq > 0 && !t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#'))) {
            line.key = t.left(eq).trimmed();
            line.value = unquote(t.mid(eq + 1).trimmed());
        }
        ini.m_sections.last().lines.append(line);
    }
    return ini;
}

const IniFile::Section *IniFile::findSection(const QString &section) const
{
    // The first match wins when a name occurs twice. Nameless sections are passed over, so lines
    // ahead of the first header cannot be reached by name.
    for (const Section &s : m_sections)
        if (!s.name.isEmpty() && sameName(s.name, section))
            return &s;
    return nullptr;
}

IniFile::Section *IniFile::findSection(const QString &section)
{
    return const_cast<Section *>(std::as_const(*this).findSection(section));
}

const IniFile::Line *IniFile::findLine(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s)
        return nullptr;
    for (const Line &l : s->lines)
        if (!l.key.isEmpty() && sameName(l.key, key))
            return &l;
    return nullptr;
}

bool IniFile::sectionExists(const QString &section) const { return findSection(section) != nullptr; }

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findLine(section, key) != nullptr;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Line *l = findLine(section, key);
    return l ? l->value : def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const Line *l = findLine(section, key);
    if (!l)
        return def;
    bool ok = false;
    const int v = l->value.toInt(&ok, 10);
    return ok ? v : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // The default travels as 1 or 0, so a word such as true, being no number, gives def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

QStringList IniFile::readSection(const QString &section) const
{
    QStringList keys;
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (!l.key.isEmpty())
                keys.append(l.key);
    return keys;
}

QList<QPair<QString, QString>> IniFile::readSectionValues(const QString &section) const
{
    QList<QPair<QString, QString>> values;
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (!l.key.isEmpty())
                values.append({l.key, l.value});
    return values;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString k = oneLine(key).trimmed();
    const QString v = oneLine(value);
    Section *s = findSection(section);
    if (!s) {
        m_sections.append(Section{oneLine(section).trimmed(), {}});
        s = &m_sections.last();
    }
    for (Line &l : s->lines) {
        if (!l.key.isEmpty() && sameName(l.key, k)) {
            l.value = v;
            // With the old text still here, toBytes would write that instead of the new value.
            l.raw.clear();
            return;
        }
    }
    // After the section's last key, ahead of the blank lines that close it.
    qsizetype at = s->lines.size();
    // With A=1 and two blank lines after it, at goes from 3 to 1 and the new key lands right below
    // A=1. A comment stops the walk, so the key goes after it.
    while (at > 0 && s->lines[at - 1].key.isEmpty() && s->lines[at - 1].raw.trimmed().isEmpty())
        --at;
    s->lines.insert(at, Line{k, v, {}});
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    // Removes every line with this key in the section, so a duplicate further down does not
    // surface once the first is gone.
    if (Section *s = findSection(section))
        s->lines.removeIf([&](const Line &l) { return !l.key.isEmpty() && sameName(l.key, key); });
}

void IniFile::eraseSection(const QString &section)
{
    m_sections.removeIf([&](const Section &s) { return !s.name.isEmpty() && sameName(s.name, section); });
}

QByteArray IniFile::toBytes() const
{
    QString out;
    for (const Section &s : m_sections) {
        if (!s.name.isEmpty()) {
            out += QLatin1Char('[') + s.name + QLatin1String("]\n");
        } else if (s.lines.isEmpty()) {
            continue;
        }
        for (const Line &l : s.lines) {
            if (l.key.isEmpty() || !l.raw.isEmpty())
                out += l.raw;
            else
                out += l.key + QLatin1Char('=') + quoteForWriting(l.value);
            out += QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}

bool IniFile::updateFile(QString *error) const
{
    // The steps below are chained, so one failure skips the rest; without commit() QSaveFile drops
    // its temporary file.
    QSaveFile f(m_fileName);
    const QByteArray bytes = toBytes();
    // A failed flush is checked before commit(), which would otherwise rename a cut file into place.
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush() && f.commit())
        return true;
    if (error)
        *error = QStringLiteral("Unable to write to %1").arg(m_fileName);
    return false;
}

} // namespace qg
