#pragma once
// Small constructors shared by the dialogs' form code.
#include <QLabel>
#include <QLineEdit>
#include <QValidator>

namespace qg {

// A line edit for a text field of the project file (255 characters at most).
QLineEdit *newFieldEdit(QWidget *parent, const char *name, QValidator *validator);
// A label whose access key moves the focus to buddy.
QLabel *buddyLabel(const QString &text, QWidget *buddy);

} // namespace qg
