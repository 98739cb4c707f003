#pragma once
// The text the four copy commands put on the clipboard, apart from the window so the rules
// can be checked without a keyboard.
#include <QList>
#include <QString>

namespace qg {

class Node;

enum class CopyField { Username, Password, Name, Email };

// One line per selected user (sites are skipped), CR LF between lines and none after the last.
// With Shift, Username also gives each password and Password each user name, empty or not.
QString copyCommandText(const QList<Node *> &nodes, CopyField field, bool shift);

} // namespace qg
