#pragma once
// Random clear-text passwords from the chosen character classes.
#include <QString>

namespace qg {

// Pool order: capitals, small letters, digits, the 13 symbols !"#$%&()=?;,. ; empty pool gives "".
// noLookAlikes drops l, I, 1, O and 0, which are easily mistaken for one another when read.
QString generatePassword(bool upper, bool lower, bool numbers, bool symbols, int length, bool noLookAlikes = false);

} // namespace qg
