/*
 * Sorts a command line, in one pass from left to right, into positional arguments, option values
 * and flags, which the accessors in Args then read. The first mistake ends the pass with a text
 * for error(); what was stored before it stays.
 */
#include "cli/args.h"

namespace qg::cli {

bool Args::parse(const QStringList &args, const QSet<QString> &valueOptions, const QSet<QString> &flagOptions,
                 const QSet<QString> &repeatable)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--")) {
            m_positional += args.mid(i + 1);
            break;
        }
        if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            QString name = a;
            QString inlineValue;
            bool hasInline = false;
            const int eq = a.indexOf(QLatin1Char('='));
            // Only a double-dash option is split: "--cost=12" gives "--cost" and "12", and
            // "--cost=" a present but empty value.
            if (a.startsWith(QLatin1String("--")) && eq > 0) {
                name = a.left(eq);
                inlineValue = a.mid(eq + 1);
                hasInline = true;
            }
            if (valueOptions.contains(name)) {
                if (m_values.contains(name) && !repeatable.contains(name)) {
                    m_error = QStringLiteral("option %1 given twice").arg(name);
                    return false;
                }
                if (hasInline || i + 1 < args.size()) {
                    // The next argument is taken whatever it looks like, even one starting with a
                    // dash.
                    const QString value = hasInline ? inlineValue : args[++i];
                    // value() gives the last of several, values() all in order.
                    m_values.insert(name, value);
                    m_repeated[name] << value;
                } else {
                    m_error = QStringLiteral("option %1 needs a value").arg(name);
                    return false;
                }
            } else if (flagOptions.contains(name) && !hasInline) {
                m_flags.insert(name);
            } else {
                m_error = QStringLiteral("unknown option %1").arg(a);
                return false;
            }
        } else {
            m_positional << a;
        }
    }
    return true;
}

} // namespace qg::cli
