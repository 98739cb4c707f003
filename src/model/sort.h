#pragma once
// The comparison that orders the users of a site in the list.
#include "model/users.h"

namespace qg {

enum Column {
    UsernameColumn = 0,
    PasswordColumn = 1,
    DisabledColumn = 2,
    ExpiresColumn = 3,
    CreatedColumn = 4,
    NameColumn = 5,
    EmailColumn = 6,
    NotesColumn = 7,
    ColumnCount = 8
};

// Negative, zero or positive as a sorts before, with or after b in ascending order.
// Texts compare after upper-casing ASCII letters only, code unit by code unit.
int compareRecords(const Record &a, const Record &b, int column, bool passwordsHidden);

// Code-unit comparison with a..z upper-cased, without building new strings.
int compareTextAsciiUpper(const QString &a, const QString &b);

} // namespace qg
