#pragma once
// A small INI file kept line by line, so that a rewrite changes only the values written and
// keeps sections, key order, comments and blank lines as they were.
//
//   ; comment
//   [Section]
//   Key=Value
//
// Sections and keys match without regard to ASCII case; blanks around keys and values are
// ignored, and a value wrapped in a pair of double or single quotes reads without them (the
// writer adds such quotes where a value would otherwise not read back unchanged).
// Files are read as UTF-8 (a byte-order mark is skipped) and written as UTF-8 with LF.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace qg {

class IniFile {
public:
    IniFile() = default;
    // Reads the file; a missing or unreadable file gives an empty one.
    explicit IniFile(const QString &fileName);
    static IniFile fromBytes(const QByteArray &bytes);

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    // Decimal, optionally signed; anything else, or a missing key, gives def.
    int readInteger(const QString &section, const QString &key, int def) const;
    // Any non-zero integer is true, zero false; anything else gives def.
    bool readBool(const QString &section, const QString &key, bool def) const;
    QStringList readSection(const QString &section) const;                       // key names
    QList<QPair<QString, QString>> readSectionValues(const QString &section) const; // in file order

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value); // "1" or "0"
    void deleteKey(const QString &section, const QString &key);
    void eraseSection(const QString &section);

    QByteArray toBytes() const;
    // Writes the whole file at once through a save-and-rename, so a failure leaves the old
    // file whole. The error is "Unable to write to <file>".
    [[nodiscard]] bool updateFile(QString *error = nullptr) const;

private:
    struct Line {
        QString key;  // empty for a comment or blank line
        QString value;
        QString raw;  // the line as read, written back for comments and blanks
    };
    struct Section {
        QString name; // empty for the lines before the first section
        QList<Line> lines;
    };

    const Section *findSection(const QString &section) const;
    Section *findSection(const QString &section);
    const Line *findLine(const QString &section, const QString &key) const;

    QString m_fileName;
    QList<Section> m_sections;
};

} // namespace qg
