#include "ui/common/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace qg {

bool installTranslations(const QLocale &locale) {
    auto *app = QCoreApplication::instance();
    // Qt's own texts ship apart from the program (Debian's qt6-translations-l10n); without
    // them the standard dialogs simply stay English.
    auto *qt = new QTranslator(app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    // Ours are built into the program as resources, so a copied or uninstalled binary still finds them.
    auto *own = new QTranslator(app);
    if (!own->load(locale, QStringLiteral("quillgate"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    return true;
}

} // namespace qg
