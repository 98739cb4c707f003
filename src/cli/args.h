#pragma once
// Command-line parsing for quillgate-cli: positional arguments and --options with values.
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace qg::cli {

class TArgs {
public:
    // valueOptions take the next argument; flagOptions take none. Unknown options are an error.
    bool Parse(const QStringList &args, const QSet<QString> &valueOptions, const QSet<QString> &flagOptions);
    QString Error() const { return fError; }
    const QStringList &Positional() const { return fPositional; }
    bool Has(const QString &opt) const { return fValues.contains(opt) || fFlags.contains(opt); }
    QString Value(const QString &opt) const { return fValues.value(opt); }

private:
    QStringList fPositional;
    QMap<QString, QString> fValues;
    QSet<QString> fFlags;
    QString fError;
};

} // namespace qg::cli
