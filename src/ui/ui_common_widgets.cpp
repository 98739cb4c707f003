/*
 * Builds line edits limited to kMaxTextField characters, and labels whose mnemonic moves the focus
 * to their field.
 */
#include "ui/ui_common_widgets.h"
#include "ui/ui_common_fieldcheck.h"

namespace qg {

QLineEdit *NewFieldEdit(QWidget *parent, const char *name, QValidator *validator) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(kMaxTextField);
    // The edit does not take ownership of the validator.
    edit->setValidator(validator);
    return edit;
}

QLabel *BuddyLabel(const QString &text, QWidget *buddy) {
    auto *label = new QLabel(text, buddy->parentWidget());
    label->setBuddy(buddy);
    return label;
}

} // namespace qg
