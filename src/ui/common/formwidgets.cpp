/*
 * Builds length-limited line edits with a character guard, and labels tied to the widget they
 * name.
 */
#include "ui/common/formwidgets.h"
#include "ui/widgets/storablecharsvalidator.h"

namespace qg {

QLineEdit *newFieldEdit(QWidget *parent, const char *name, StorableCharsValidator::Kind kind) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(kMaxTextField);
    guardStorableChars(edit, kind);
    return edit;
}

// buddy must not be null, as its parent becomes the label's parent too.
QLabel *buddyLabel(const QString &text, QWidget *buddy) {
    auto *label = new QLabel(text, buddy->parentWidget());
    label->setBuddy(buddy);
    return label;
}

} // namespace qg
