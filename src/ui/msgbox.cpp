/*
 * Turns a chain of steps into one record and that record into an answer. Each step copies the box,
 * changes a few fields and returns the copy, so a half-built box can be kept and extended in
 * several ways. Execute offers the finished box to the process-wide handler first and creates a
 * TTaskDialog only when none is set. The check box state starts in Verification, passes through a
 * local in Execute and ends in the caller's flag. TMsgBoxScript occupies the handler for as long
 * as it lives.
 */
#include "msgbox.h"

#include "dlg_taskdialog.h"

#include <QApplication>
#include <QGuiApplication>

namespace qg {

namespace {
TMsgBoxHandler &TestHandler()
{
    // Created on first use, so a handler can be set even while other static objects are still
    // being constructed.
    static TMsgBoxHandler handler;
    return handler;
}

// %1..%99 replaced in one pass, so an argument holding "%2" is taken literally.
QString FormatArgs(const QString &text, const QStringList &args)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1).isDigit()) {
            qsizetype j = i + 1;
            int n = 0;
            // Reads at most two digits and takes them greedily: "%123" with twelve arguments gives
            // argument 12 followed by "3", while "%12" with two arguments stays as it is and does
            // not fall back to %1.
            while (j < text.size() && j < i + 3 && text.at(j).isDigit())
                n = n * 10 + text.at(j++).digitValue();
            if (n >= 1 && n <= args.size()) {
                out += args.at(n - 1);
                // The loop's own increment then lands on j, the first character after the number.
                i = j - 1;
                continue;
            }
        }
        // Also reached by a lone percent sign, by %0 and by numbers beyond the arguments, which
        // are copied unchanged.
        out += c;
    }
    return out;
}
} // namespace

int CommonButtonResult(TCommonButton button)
{
    switch (button) {
    case tcbOk: return mrOk;
    case tcbYes: return mrYes;
    case tcbNo: return mrNo;
    case tcbCancel: return mrCancel;
    case tcbRetry: return mrRetry;
    case tcbClose: return mrClose;
    }
    return 0;
}

QString ApplicationTitle()
{
    return QStringLiteral("Quillgate");
}

TMsgBox MsgBox(const QString &AText)
{
    return TMsgBox().Text(AText);
}

TMsgBox TMsgBox::Text(const QString &AText) const
{
    // The slot is chosen by emptiness, not by counting calls: after MsgBox with an empty text, the
    // next Text still fills the main instruction.
    TMsgBox b = *this;
    // The first text is the main instruction, the second the content; later ones are
    // further paragraphs of the content.
    if (b.FMainText.isEmpty())
        b.FMainText = AText;
    else if (b.FSecondText.isEmpty())
        b.FSecondText = AText;
    else
        b.FSecondText += QStringLiteral("\r\n\r\n") + AText;
    return b;
}

TMsgBox TMsgBox::TextFmt(const QString &AText, const QStringList &Args) const
{
    // Goes through Text, so the formatted result lands in the next free slot like any other text.
    return Text(FormatArgs(AText, Args));
}

TMsgBox TMsgBox::WindowCaption(const QString &AText) const
{
    TMsgBox b = *this;
    b.FCaption = AText;
    return b;
}

// The icon steps differ only in the number they store. A later one replaces an earlier one, and
// FCustomIcon is not touched.
#define QG_ICON_STEP(name, number)                                                                                     \
    TMsgBox TMsgBox::name() const                                                                                      \
    {                                                                                                                  \
        TMsgBox b = *this;                                                                                             \
        b.FIcon = number;                                                                                              \
        return b;                                                                                                      \
    }
QG_ICON_STEP(Warning, kIconWarning)
QG_ICON_STEP(Error, kIconError)
QG_ICON_STEP(Info, kIconInformation)
QG_ICON_STEP(Shield, kIconShield)
QG_ICON_STEP(Question, kIconQuestion)
#undef QG_ICON_STEP

TMsgBox TMsgBox::CustomIcon(const QIcon &AIcon) const
{
    TMsgBox b = *this;
    b.FCustomIcon = AIcon;
    return b;
}

// These steps overwrite the button set and do not add to it: OK().Cancel() leaves only Cancel, so
// combinations need a step of their own. Custom buttons are kept.
#define QG_BUTTON_STEP(name, buttons)                                                                                  \
    TMsgBox TMsgBox::name() const                                                                                      \
    {                                                                                                                  \
        TMsgBox b = *this;                                                                                             \
        b.FButtons = buttons;                                                                                          \
        return b;                                                                                                      \
    }
QG_BUTTON_STEP(OK, tcbOk)
QG_BUTTON_STEP(OKCancel, tcbOk | tcbCancel)
QG_BUTTON_STEP(Cancel, tcbCancel)
QG_BUTTON_STEP(Close, tcbClose)
QG_BUTTON_STEP(YesNoCancel, tcbYes | tcbNo | tcbCancel)
#undef QG_BUTTON_STEP

TMsgBox TMsgBox::YesNo() const
{
    TMsgBox b = *this;
    b.FButtons = tcbYes | tcbNo;
    // A later button step does not bring this flag back; only AddFlag does.
    b.FFlags &= ~FlagBit(tfAllowDialogCancellation);
    return b;
}

TMsgBox TMsgBox::DefButton(TCommonButton AButton) const
{
    TMsgBox b = *this;
    b.FDefButton = AButton;
    return b;
}

TMsgBox TMsgBox::AddButton(const QString &ACaption, int AModalResult, bool ADefault) const
{
    // Unlike the common buttons, custom buttons accumulate in the order of the calls.
    TMsgBox b = *this;
    b.FCustomButtons.append({ACaption, AModalResult, ADefault});
    return b;
}

TMsgBox TMsgBox::AddFlag(int AFlag) const
{
    TMsgBox b = *this;
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined, so such numbers
    // are dropped before FlagBit.
    if (AFlag >= 0 && AFlag < 32)
        b.FFlags |= FlagBit(AFlag);
    return b;
}

TMsgBox TMsgBox::Details(const QString &AText, TDetailsPosition APosition, const QString &ACaption,
                         bool AExpanded) const
{
    TMsgBox b = *this;
    b.FDetailsText = AText;
    b.FDetailsPosition = APosition;
    b.FDetailsCaption = ACaption;
    b.FDetailsExpanded = AExpanded;
    return b;
}

TMsgBox TMsgBox::Footer(const QString &AText, int AIcon, const QIcon &ACustomIcon) const
{
    TMsgBox b = *this;
    b.FFooterText = AText;
    b.FFooterIcon = AIcon;
    b.FCustomFooterIcon = ACustomIcon;
    return b;
}

TMsgBox TMsgBox::Verification(const QString &AText, bool *AChecked) const
{
    // The start state is read now, but the final one is written through the same pointer in
    // Execute, so the caller's variable must live until then. With a null pointer the start state
    // is left as it was.
    TMsgBox b = *this;
    b.FVerificationText = AText;
    b.FVerificationCheckedRes = AChecked;
    if (AChecked)
        b.FVerificationChecked = *AChecked;
    return b;
}

TMsgBox TMsgBox::Hypertext(const TLinkHandler &ALinkHandler) const
{
    TMsgBox b = *this;
    b.FLinkHandler = ALinkHandler;
    // Kept apart from the handler, because links are active with an empty handler too.
    b.FHyperlinks = true;
    return b;
}

void TMsgBox::SetTestHandler(TMsgBoxHandler handler)
{
    TestHandler() = std::move(handler);
}

bool TMsgBox::HasTestHandler()
{
    return bool(TestHandler());
}

int TMsgBox::Execute(QWidget *AOwnerForm, bool bUseDeskTopWindow)
{
    FOwner = AOwnerForm;
    bool checked = FVerificationChecked;
    int result = mrCancel;

    if (TestHandler()) {
        result = TestHandler()(*this, &checked);
    } else if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QWidget *parent = AOwnerForm;
        // An open modal dialog comes before the active window, so a box raised from inside a
        // dialog lies over that dialog.
        if (!parent && !bUseDeskTopWindow) {
            parent = QApplication::activeModalWidget();
            if (!parent)
                parent = QApplication::activeWindow();
        }
        TTaskDialog dialog(*this, parent);
        result = dialog.exec();
        // Read whichever button ended the dialog, so the caller's flag is updated after Cancel as
        // well.
        checked = dialog.VerificationChecked();
    }
    // Without a widget application nothing can be shown: that counts as Cancel.

    if (FVerificationCheckedRes)
        *FVerificationCheckedRes = checked;
    return result;
}

TMsgBoxScript::TMsgBoxScript(QList<int> answers, int fallback) : Answers(std::move(answers)), Fallback(fallback)
{
    // The handler holds this object's address, so the script must stay in place while installed;
    // copying is deleted for it.
    TMsgBox::SetTestHandler([this](const TMsgBox &box, bool *verificationChecked) {
        Asked.append(box);
        if (VerificationAnswer)
            *verificationChecked = VerificationAnswer(box);
        // Answers are used up from the front: with only mrYes queued, the first box gets mrYes and
        // the second gets Fallback.
        return Answers.isEmpty() ? Fallback : Answers.takeFirst();
    });
}

TMsgBoxScript::~TMsgBoxScript()
{
    // Leaves no handler at all instead of putting an earlier one back, so scripts cannot be
    // nested.
    TMsgBox::SetTestHandler({});
}

QStringList TMsgBoxScript::MainTexts() const
{
    QStringList texts;
    for (const TMsgBox &box : Asked)
        texts.append(box.FMainText);
    return texts;
}

} // namespace qg
