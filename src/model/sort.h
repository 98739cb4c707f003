#pragma once
// The comparison that orders the users of a site in the list.
#include "model/users.h"

namespace qg {

enum TColumn {
    colUsername = 0,
    colPassword = 1,
    colDisabled = 2,
    colExpires = 3,
    colCreated = 4,
    colName = 5,
    colEmail = 6,
    colNotes = 7,
    colCount = 8
};

// Negative, zero or positive as a sorts before, with or after b in ascending order.
// Texts compare after upper-casing ASCII letters only, code unit by code unit.
int ListaCompareNodes(const TUsers &a, const TUsers &b, int column, bool passwordsHidden);

// Code-unit comparison with a..z upper-cased, without building new strings.
int CompareTextAsciiUpper(const QString &a, const QString &b);

} // namespace qg
