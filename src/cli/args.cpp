#include "cli/args.h"

namespace qg::cli {

bool TArgs::Parse(const QStringList &args, const QSet<QString> &valueOptions, const QSet<QString> &flagOptions)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--")) {
            fPositional += args.mid(i + 1);
            break;
        }
        if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            QString name = a;
            QString inlineValue;
            bool hasInline = false;
            const int eq = a.indexOf(QLatin1Char('='));
            if (a.startsWith(QLatin1String("--")) && eq > 0) {
                name = a.left(eq);
                inlineValue = a.mid(eq + 1);
                hasInline = true;
            }
            if (valueOptions.contains(name)) {
                if (fValues.contains(name)) {
                    fError = QStringLiteral("option %1 given twice").arg(name);
                    return false;
                }
                if (hasInline) {
                    fValues.insert(name, inlineValue);
                } else if (i + 1 < args.size()) {
                    fValues.insert(name, args[++i]);
                } else {
                    fError = QStringLiteral("option %1 needs a value").arg(name);
                    return false;
                }
            } else if (flagOptions.contains(name) && !hasInline) {
                fFlags.insert(name);
            } else {
                fError = QStringLiteral("unknown option %1").arg(a);
                return false;
            }
        } else {
            fPositional << a;
        }
    }
    return true;
}

} // namespace qg::cli
