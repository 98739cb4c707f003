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

class TIniFile {
public:
    TIniFile() = default;
    // Reads the file; a missing or unreadable file gives an empty one.
    explicit TIniFile(const QString &fileName);
    static TIniFile FromBytes(const QByteArray &bytes);

    QString FileName() const { return fFileName; }
    void SetFileName(const QString &fileName) { fFileName = fileName; }

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QString ReadString(const QString &section, const QString &key, const QString &def = {}) const;
    // Decimal, optionally signed; anything else, or a missing key, gives def.
    int ReadInteger(const QString &section, const QString &key, int def) const;
    // Any non-zero integer is true, zero false; anything else gives def.
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    QStringList ReadSection(const QString &section) const;                       // key names
    QList<QPair<QString, QString>> ReadSectionValues(const QString &section) const; // in file order

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value); // "1" or "0"
    void DeleteKey(const QString &section, const QString &key);
    void EraseSection(const QString &section);

    QByteArray ToBytes() const;
    // Writes the whole file at once through a save-and-rename, so a failure leaves the old
    // file whole. The error is "Unable to write to <file>".
    [[nodiscard]] bool UpdateFile(QString *error = nullptr) const;

private:
    struct TLine {
        QString Key;  // empty for a comment or blank line
        QString Value;
        QString Raw;  // the line as read, written back for comments and blanks
    };
    struct TSection {
        QString Name; // empty for the lines before the first section
        QList<TLine> Lines;
    };

    const TSection *findSection(const QString &section) const;
    TSection *findSection(const QString &section);
    const TLine *findLine(const QString &section, const QString &key) const;

    QString fFileName;
    QList<TSection> fSections;
};

} // namespace qg
