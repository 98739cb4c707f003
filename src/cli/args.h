#pragma once
// Command-line parsing for quillgate-cli: positional arguments and --options with values.
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace qg::cli {

class Args {
public:
    // valueOptions take the next argument; flagOptions take none. Unknown options are an error.
    // Options in repeatable may be given more than once; values() returns them all.
    bool parse(const QStringList &args, const QSet<QString> &valueOptions, const QSet<QString> &flagOptions,
               const QSet<QString> &repeatable = {});
    QString error() const { return m_error; }
    const QStringList &positional() const { return m_positional; }
    bool has(const QString &opt) const { return m_values.contains(opt) || m_flags.contains(opt); }
    QString value(const QString &opt) const { return m_values.value(opt); }
    QStringList values(const QString &opt) const { return m_repeated.value(opt); }

private:
    QStringList m_positional;
    QMap<QString, QString> m_values;
    QSet<QString> m_flags;
    QMap<QString, QStringList> m_repeated;
    QString m_error;
};

} // namespace qg::cli
