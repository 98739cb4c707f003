#pragma once
// How a value the project file cannot hold as it is reads for people: where it lies and what a
// save does to it. The window lists these lines before it saves; the CLI prints them.
#include "file/projectformat.h"

#include <QString>

namespace qg {

// Where the value lies and what the save does to it, e.g.
//   user "bob" of site "Shop" (Name): characters the file cannot hold become "?"
// An issue that stops the save names only where it lies ("the file password",
// site "Shop" (SitePassword)): nothing is written, so nothing is changed.
QString storageIssueText(const StorageIssue &issue);

} // namespace qg
