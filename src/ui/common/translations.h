#pragma once
// The interface's language: our own texts from the translations built into the program, and
// Qt's (standard buttons, context menus of edit boxes) from the Qt installation when present.
#include <QLocale>

namespace qg {

// Installs the translators for locale into the application; English needs none. Returns
// whether a translation of our own texts was found. Called once, before the first window.
bool installTranslations(const QLocale &locale = QLocale::system());

} // namespace qg
