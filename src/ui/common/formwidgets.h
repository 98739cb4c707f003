#pragma once
// Small constructors shared by the dialogs' form code.
#include <QLabel>
#include <QLineEdit>
#include <QValidator>

#include "ui/widgets/storablecharsvalidator.h"

namespace qg {

// A line edit for a text field of the project file (255 characters at most) that refuses, with
// a word under the field, the characters a field of that kind cannot store.
QLineEdit *newFieldEdit(QWidget *parent, const char *name, StorableCharsValidator::Kind kind);
// A label whose access key moves the focus to buddy.
QLabel *buddyLabel(const QString &text, QWidget *buddy);

} // namespace qg
