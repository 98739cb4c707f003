#pragma once
// The comparison that orders the users of a site in the list.
#include "model/users.h"

#include <vector>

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

// The stable order of records by a text column (username, password, name, e-mail, notes) as
// compareRecords orders them, as positions into records; nothing when column is not such a
// column or a record is a folder. Each record's key is made once, not once per comparison.
std::vector<int> sortedByText(const std::vector<const Record *> &records, int column, bool descending);

// Code-unit comparison with a..z upper-cased, without building new strings.
int compareTextAsciiUpper(const QString &a, const QString &b);

} // namespace qg
