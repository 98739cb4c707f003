/*
 * Implements the chained steps that fill in a TaskMessage, and the execute() call that turns the
 * finished box into an answer. A step copies the box, changes the copy and returns it, so a partly
 * built box can be reused as a template. execute() asks the process-wide test handler if one is
 * set, otherwise runs a TaskDialog, and then writes the check box state back to the caller.
 * TaskMessageScript installs itself as that handler for as long as it lives.
 */
#include "ui/dialogs/taskmessage.h"

#include "ui/dialogs/taskdialog.h"

#include <QApplication>
#include <QGuiApplication>

namespace qg {

namespace {
// A function-local static is created on first use, so the handler does not depend on the
// initialisation order of other globals. The reference lets setTestHandler assign to it.
MsgBoxHandler &testHandler() {
    static MsgBoxHandler handler;
    return handler;
}

// %1..%99 replaced in one pass, so an argument holding "%2" is taken literally.
QString formatArgs(const QString &text, const QStringList &args) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1).isDigit()) {
            qsizetype j = i + 1;
            int n = 0;
            // Reads at most two digits: "%123" is placeholder 12 followed by a literal 3.
            while (j < text.size() && j < i + 3 && text.at(j).isDigit())
                n = n * 10 + text.at(j++).digitValue();
            // Numbers with no argument, such as %0 or %3 with two arguments, stay in the text as
            // written.
            if (n >= 1 && n <= args.size()) {
                out += args.at(n - 1);
                // Stops on the last digit, since the loop's own increment moves past it.
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}
} // namespace

int commonButtonResult(CommonButton button) {
    switch (button) {
    case OkButton:
        return OkResult;
    case YesButton:
        return YesResult;
    case NoButton:
        return NoResult;
    case CancelButton:
        return CancelResult;
    case RetryButton:
        return RetryResult;
    case CloseButton:
        return CloseResult;
    }
    // Reached when the value is not exactly one button, for example several bits cast to the enum.
    return 0;
}

QString applicationTitle() {
    return QStringLiteral("Quillgate");
}

TaskMessage taskMessage(const QString &value) {
    return TaskMessage().text(value);
}

// Three calls with A, B and C give main text A and content B, a blank line, C. An empty value
// leaves its slot free, so the next text takes that place.
TaskMessage TaskMessage::text(const QString &value) const {
    TaskMessage b = *this;
    // The first text is the main instruction, the second the content; later ones are
    // further paragraphs of the content.
    if (b.mainText.isEmpty())
        b.mainText = value;
    else if (b.secondText.isEmpty())
        b.secondText = value;
    else
        b.secondText += QStringLiteral("\r\n\r\n") + value;
    return b;
}

TaskMessage TaskMessage::textFmt(const QString &value, const QStringList &args) const {
    return text(formatArgs(value, args));
}

TaskMessage TaskMessage::windowCaption(const QString &value) const {
    TaskMessage b = *this;
    b.caption = value;
    return b;
}

// The steps share one field, so the last icon named wins. A custom icon is not cleared and still
// takes precedence in the dialog.
#define QG_ICON_STEP(name, number)                                                                                     \
    TaskMessage TaskMessage::name() const {                                                                                    \
        TaskMessage b = *this;                                                                                             \
        b.icon = number;                                                                                              \
        return b;                                                                                                      \
    }
QG_ICON_STEP(warning, kIconWarning)
QG_ICON_STEP(error, kIconError)
QG_ICON_STEP(info, kIconInformation)
QG_ICON_STEP(shield, kIconShield)
QG_ICON_STEP(question, kIconQuestion)
#undef QG_ICON_STEP

TaskMessage TaskMessage::customIcon(const QIcon &icon) const {
    TaskMessage b = *this;
    b.customMainIcon = icon;
    return b;
}

// Assigns the whole set instead of adding to it: ok() followed by okCancel() gives 1 | 8 = 9, and
// a later cancel() leaves just 8.
#define QG_BUTTON_STEP(name, set)                                                                                  \
    TaskMessage TaskMessage::name() const {                                                                                    \
        TaskMessage b = *this;                                                                                             \
        b.buttons = set;                                                                                              \
        return b;                                                                                                      \
    }
QG_BUTTON_STEP(ok, OkButton)
QG_BUTTON_STEP(okCancel, OkButton | CancelButton)
QG_BUTTON_STEP(cancel, CancelButton)
QG_BUTTON_STEP(close, CloseButton)
QG_BUTTON_STEP(yesNoCancel, YesButton | NoButton | CancelButton)
#undef QG_BUTTON_STEP

TaskMessage TaskMessage::yesNo() const {
    TaskMessage b = *this;
    b.buttons = YesButton | NoButton;
    // Neither button stands for cancelling, so dismissal is switched off and the real dialog
    // returns one of the box's buttons. The default flags 0x1008 become 0x1000.
    b.flags &= ~flagBit(AllowDialogCancellation);
    return b;
}

// A button missing from the set is accepted; the dialog then falls back to its first button.
TaskMessage TaskMessage::defButton(CommonButton button) const {
    TaskMessage b = *this;
    b.defaultButton = button;
    return b;
}

TaskMessage TaskMessage::addButton(const QString &caption, int modalResult, bool isDefault) const {
    TaskMessage b = *this;
    b.customButtons.append({caption, modalResult, isDefault});
    return b;
}

TaskMessage TaskMessage::addFlag(int flag) const {
    TaskMessage b = *this;
    // Shifting a 32-bit value by a negative amount or by 32 and more is undefined, hence the range
    // check before flagBit.
    if (flag >= 0 && flag < 32)
        b.flags |= flagBit(flag);
    return b;
}

TaskMessage TaskMessage::details(const QString &value, DetailsPosition position, const QString &caption,
                         bool expanded) const {
    TaskMessage b = *this;
    b.detailsText = value;
    b.detailsPosition = position;
    b.detailsCaption = caption;
    b.detailsExpanded = expanded;
    return b;
}

TaskMessage TaskMessage::footer(const QString &value, int icon, const QIcon &customIcon) const {
    TaskMessage b = *this;
    b.footerText = value;
    b.footerIcon = icon;
    b.customFooterIcon = customIcon;
    return b;
}

// The flag is read now for the starting state and written when execute() ends, so it has to
// outlive the box and the copies made from it.
TaskMessage TaskMessage::verification(const QString &value, bool *checked) const {
    TaskMessage b = *this;
    b.verificationText = value;
    b.verificationResult = checked;
    if (checked)
        b.verificationChecked = *checked;
    return b;
}

TaskMessage TaskMessage::hypertext(const LinkHandler &linkHandler) const {
    TaskMessage b = *this;
    b.linkHandler = linkHandler;
    b.hyperlinks = true;
    return b;
}

void TaskMessage::setTestHandler(MsgBoxHandler handler) {
    testHandler() = std::move(handler);
}

bool TaskMessage::hasTestHandler() {
    return bool(testHandler());
}

int TaskMessage::execute(QWidget *ownerForm, bool useDesktopWindow) {
    // Set before the handler runs, so that a test can check which owner was passed.
    owner = ownerForm;
    bool checked = verificationChecked;
    int result = CancelResult;

    if (testHandler()) {
        result = testHandler()(*this, &checked);
    } else if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Widgets need a QApplication; a console or plain GUI application object fails this cast
        // and the result stays CancelResult.
        QWidget *parent = ownerForm;
        if (!parent && !useDesktopWindow) {
            // An open modal window is preferred as parent, so the box is stacked above the window
            // that currently blocks input.
            parent = QApplication::activeModalWidget();
            if (!parent)
                parent = QApplication::activeWindow();
        }
        TaskDialog dialog(*this, parent);
        result = dialog.exec();
        // Read after exec() returns and while the dialog still exists. The state is passed on
        // whatever button was pressed, Cancel included.
        checked = dialog.verificationChecked();
    }
    // Without a widget application nothing can be shown: that counts as Cancel.

    if (verificationResult)
        *verificationResult = checked;
    return result;
}

// The handler captures this, so the object must stay where it is, which is why copying is deleted.
// With 6 and 7 queued and fallback 2, three boxes get 6, 7 and 2.
TaskMessageScript::TaskMessageScript(QList<int> queued, int fallbackAnswer) : answers(std::move(queued)), fallback(fallbackAnswer) {
    TaskMessage::setTestHandler([this](const TaskMessage &box, bool *verificationChecked) {
        asked.append(box);
        // Looked up at each call, so a test may set or change it after construction; when unset,
        // the check box keeps its starting state.
        if (verificationAnswer)
            *verificationChecked = verificationAnswer(box);
        return answers.isEmpty() ? fallback : answers.takeFirst();
    });
}

// Removes the handler before its captured pointer dangles. It leaves no handler set and does not
// bring back an earlier one.
TaskMessageScript::~TaskMessageScript() {
    TaskMessage::setTestHandler({});
}

QStringList TaskMessageScript::mainTexts() const {
    QStringList texts;
    for (const TaskMessage &box : asked)
        texts.append(box.mainText);
    return texts;
}

} // namespace qg
