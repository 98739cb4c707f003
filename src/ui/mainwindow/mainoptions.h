#pragma once
// The preferences the main window and its list read, taken from the settings at start.
#include "app/settings.h"

namespace qg {

struct MainOptions {
    bool clickOnEmail = false;
    bool darkTheme = false;
    bool showStatusBar = true;
    bool searchDown = false;
    bool hidePasswords = false;
    QString webPageUrl = QuillgateOptions().webPageUrl;

    // Theme 0 (automatic) follows the desktop; hide-on-start hides the passwords too.
    static MainOptions from(const AppSettings &settings, bool desktopDark);
};

} // namespace qg
