/*
 * Asks for one password in a modal dialog and hands back the button result, while the text stays
 * in the edit box for the caller to read. ShowModal either runs the real dialog or passes it to an
 * installed handler, and both ways put an OK through AcceptCheck first. The strength bars depend
 * on two things, set mode and the hide box, so UpdateMeter has to be called after bPasswordSetMode
 * is changed from outside. TPasswordScript installs itself as the handler for its lifetime and
 * answers prompts from a queue.
 */
#include "frmpassword.h"

#include "crypto/strength.h"
#include "msgbox.h"
#include "ui_common_meter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qg {

namespace {
// One handler for the whole process, built on first use, so it is ready even during static
// initialisation. An empty one means that the real dialog is shown.
TFrmPassword::THandler &TestHandler()
{
    static TFrmPassword::THandler handler;
    return handler;
}
} // namespace

void TFrmPassword::SetTestHandler(THandler handler)
{
    TestHandler() = std::move(handler);
}

TFrmPassword::TFrmPassword(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Password"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    LblEditPass = new QLabel(QStringLiteral("Password:"), this);
    EditPass = new QLineEdit(this);
    EditPass->setObjectName(QStringLiteral("EditPass"));
    EditPass->setMinimumWidth(300);
    LblEditPass->setBuddy(EditPass);
    Bars = new TStrengthBars(this);
    LblExp = new QLabel(this);
    LblExp->setObjectName(QStringLiteral("LblExp"));
    LblExp->setWordWrap(true);
    // Keeps text such as a file name with angle brackets from being read as markup.
    LblExp->setTextFormat(Qt::PlainText);
    LblExp->setMaximumWidth(360);
    ChkHidePassword = new QCheckBox(QStringLiteral("Hide Password"), this);
    ChkHidePassword->setObjectName(QStringLiteral("ChkHidePassword"));
    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    // accept is virtual, so the base class pointer still reaches the override with its
    // AcceptCheck.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    layout->addWidget(LblEditPass);
    layout->addWidget(EditPass);
    layout->addWidget(Bars);
    layout->addWidget(LblExp);
    layout->addWidget(ChkHidePassword);
    layout->addWidget(buttons);

    connect(EditPass, &QLineEdit::textChanged, this, &TFrmPassword::EditPassChange);
    connect(ChkHidePassword, &QCheckBox::clicked, this, &TFrmPassword::ChkHidePasswordClick);

    // Start masked, with the bars hidden and the focus on its way to the edit box.
    ChkHidePassword->setChecked(true);
    // setChecked does not emit clicked, so the handler is called by hand to mask the text and hide
    // the bars.
    ChkHidePasswordClick();
    LblEditPass->setText(QStringLiteral("Enter &Password:"));
    bPasswordSetMode = false;
}

void TFrmPassword::ChkHidePasswordClick()
{
    EditPass->setEchoMode(ChkHidePassword->isChecked() ? QLineEdit::Password : QLineEdit::Normal);
    UpdateMeter();
    PostFocusMessage();
}

void TFrmPassword::UpdateMeter()
{
    Bars->SetBarsVisible(bPasswordSetMode && !ChkHidePassword->isChecked());
}

// Rates text only in set mode, so switch bPasswordSetMode on before filling the box; text already
// there is not rated until it changes.
void TFrmPassword::EditPassChange()
{
    // Painted even while hidden, so the bars are right the moment they appear.
    if (bPasswordSetMode)
        Bars->Paint(GetPasswordStrength(EditPass->text()));
}

void TFrmPassword::PostFocusMessage()
{
    // Queued, so it runs when control is back in an event loop, by then the one started by exec().
    // The call is dropped if the dialog is destroyed first.
    QMetaObject::invokeMethod(this, &TFrmPassword::FocusEditPass, Qt::QueuedConnection);
}

void TFrmPassword::FocusEditPass()
{
    EditPass->setFocus(Qt::OtherFocusReason);
}

int TFrmPassword::ShowModal()
{
    PostFocusMessage();
    if (TestHandler()) {
        // The handler answers as a user would: an answer the check refuses is asked again.
        for (;;) {
            // For example, with the answers "a" and "secret" and a check that refuses "a", the
            // handler runs twice and mrOk is returned with "secret" in the box. A handler that
            // repeats a refused answer would loop forever.
            const int result = TestHandler()(*this);
            if (result != mrOk || !AcceptCheck)
                return result;
            const QString problem = AcceptCheck(EditPass->text());
            if (problem.isEmpty())
                return result;
            MsgBox(problem).WindowCaption(QStringLiteral("Warning")).Warning().Execute(this);
        }
    }
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void TFrmPassword::accept()
{
    if (AcceptCheck) {
        const QString problem = AcceptCheck(EditPass->text());
        if (!problem.isEmpty()) {
            MsgBox(problem).WindowCaption(QStringLiteral("Warning")).Warning().Execute(this);
            // The dialog is already visible here, so the focus can be set directly instead of
            // being posted.
            FocusEditPass();
            return;
        }
    }
    QDialog::accept();
}

TPasswordScript::TPasswordScript(QList<std::optional<QString>> answers) : Answers(std::move(answers))
{
    // The handler keeps a pointer to this object, which is why the class cannot be copied and the
    // destructor has to remove the handler.
    TFrmPassword::SetTestHandler([this](TFrmPassword &dialog) {
        Asked.append({dialog.windowTitle(), dialog.LblExp->text(), dialog.bPasswordSetMode});
        const std::optional<QString> answer = Answers.isEmpty() ? std::nullopt : Answers.takeFirst();
        // Covers a scripted Cancel and an empty queue alike. An empty string is different: it is
        // typed in and answered with OK.
        if (!answer)
            return mrCancel;
        dialog.EditPass->setText(*answer);
        return mrOk;
    });
}

TPasswordScript::~TPasswordScript()
{
    // Leaves no handler at all, so one that was installed before this script does not come back.
    TFrmPassword::SetTestHandler({});
}

} // namespace qg
