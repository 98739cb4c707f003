#pragma once
// Random clear-text passwords from the chosen character classes.
#include <QString>

namespace qg {

// Pool order: capitals, small letters, digits, the 13 symbols !"#$%&()=?;,. ; empty pool gives "".
QString generatePassword(bool upper, bool lower, bool numbers, bool symbols, int length);

} // namespace qg
