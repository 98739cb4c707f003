#pragma once
// TMsgBox: every error, warning, question and confirmation of the program is one of these
// value records, built by chained steps and shown by Execute.
//
//   if (MsgBox(tr("Delete it?")).Question().YesNo().Execute(this) == mrYes) ...
//
// Each step returns a changed copy and never alters the box it is called on; only Execute
// writes into its own box (FOwner) and into the caller's verification flag.
//
// The test seam: every Execute of the process goes through TMsgBox::SetTestHandler when a
// handler is set. The handler gets the box (FOwner already written) and the check box
// state, which it may change, and returns the button "pressed"; no window is created.
// TMsgBoxScript below is a ready-made handler that answers from a queue and records
// every box asked.
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace qg {

// Results Execute returns (a custom button returns its own ModalResult).
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrRetry = 4;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrClose = 8;

// Common buttons, as bits of a button set.
enum TCommonButton : uint32_t {
    tcbOk = 0x1,
    tcbYes = 0x2,
    tcbNo = 0x4,
    tcbCancel = 0x8,
    tcbRetry = 0x10,
    tcbClose = 0x20,
};
using TCommonButtons = uint32_t;

// The result a common button gives (mrOk for tcbOk, ...); 0 for anything else.
int CommonButtonResult(TCommonButton button);

enum TDetailsPosition { dpMain, dpFooter };

// Bit numbers of FFlags (AddFlag takes these).
enum TTaskDialogFlag : int {
    tfEnableHyperlinks = 0,
    tfUseHiconMain = 1,
    tfUseHiconFooter = 2,
    tfAllowDialogCancellation = 3,
    tfUseCommandLinks = 4,
    tfUseCommandLinksNoIcon = 5,
    tfExpandFooterArea = 6,
    tfExpandedByDefault = 7,
    tfVerificationFlagChecked = 8,
    tfShowProgressBar = 9,
    tfShowMarqueeProgressBar = 10,
    tfCallbackTimer = 11,
    tfPositionRelativeToWindow = 12,
    tfRtlLayout = 13,
    tfNoDefaultRadioButton = 14,
    tfCanBeMinimized = 15,
    tfSizeToContent = 16,
};
constexpr uint32_t FlagBit(int bit) { return uint32_t(1) << bit; }

// Icon numbers of FIcon and FFooterIcon.
constexpr int kIconNone = 0;
constexpr int kIconWarning = 1;
constexpr int kIconError = 2;
constexpr int kIconInformation = 3;
constexpr int kIconShield = 4;
constexpr int kIconQuestion = 32514;

struct TTaskDialogButtonRec {
    QString Caption; // with command links: "text\nnote"
    int ModalResult = 0;
    bool Default = false;

    bool operator==(const TTaskDialogButtonRec &) const = default;
};

using TLinkHandler = std::function<void(const QString &address)>;

class TMsgBox;
// Answers a box instead of showing it; may change *verificationChecked.
using TMsgBoxHandler = std::function<int(const TMsgBox &box, bool *verificationChecked)>;

class TMsgBox {
public:
    QPointer<QWidget> FOwner;
    QString FCaption;
    QString FMainText;
    QString FSecondText;
    QString FDetailsCaption;
    QString FDetailsText;
    TDetailsPosition FDetailsPosition = dpMain;
    bool FDetailsExpanded = false;
    int FIcon = kIconNone;
    QIcon FCustomIcon; // null: none
    TCommonButtons FButtons = 0;
    TCommonButton FDefButton = tcbOk;
    QList<TTaskDialogButtonRec> FCustomButtons;
    QString FFooterText;
    int FFooterIcon = kIconNone;
    QIcon FCustomFooterIcon; // null: none
    QString FVerificationText;
    bool FVerificationChecked = false;
    bool *FVerificationCheckedRes = nullptr; // the caller's flag, borrowed
    uint32_t FFlags = FlagBit(tfAllowDialogCancellation) | FlagBit(tfPositionRelativeToWindow);
    bool FHyperlinks = false;
    TLinkHandler FLinkHandler;

    // Steps: each returns the changed copy.
    [[nodiscard]] TMsgBox Text(const QString &AText) const;
    // AText with %1, %2, ... replaced by Args in order.
    [[nodiscard]] TMsgBox TextFmt(const QString &AText, const QStringList &Args) const;
    [[nodiscard]] TMsgBox WindowCaption(const QString &AText) const;
    [[nodiscard]] TMsgBox Warning() const;
    [[nodiscard]] TMsgBox Error() const;
    [[nodiscard]] TMsgBox Info() const;
    [[nodiscard]] TMsgBox Shield() const;
    [[nodiscard]] TMsgBox Question() const;
    [[nodiscard]] TMsgBox CustomIcon(const QIcon &AIcon) const;
    [[nodiscard]] TMsgBox OK() const;
    [[nodiscard]] TMsgBox OKCancel() const;
    [[nodiscard]] TMsgBox Cancel() const;
    [[nodiscard]] TMsgBox Close() const;
    [[nodiscard]] TMsgBox YesNoCancel() const;
    // Yes and No only: Escape and the close button no longer end the dialog.
    [[nodiscard]] TMsgBox YesNo() const;
    [[nodiscard]] TMsgBox DefButton(TCommonButton AButton) const;
    [[nodiscard]] TMsgBox AddButton(const QString &ACaption, int AModalResult, bool ADefault = false) const;
    // Bit numbers of 32 or more are ignored.
    [[nodiscard]] TMsgBox AddFlag(int AFlag) const;
    [[nodiscard]] TMsgBox Details(const QString &AText, TDetailsPosition APosition = dpMain,
                                  const QString &ACaption = QString(), bool AExpanded = false) const;
    [[nodiscard]] TMsgBox Footer(const QString &AText, int AIcon = kIconNone, const QIcon &ACustomIcon = QIcon()) const;
    // AChecked (may be null) gives the check box its start state and receives its final state.
    [[nodiscard]] TMsgBox Verification(const QString &AText, bool *AChecked = nullptr) const;
    // Links (<a href="...">text</a>) in the texts become active; a null handler opens them.
    [[nodiscard]] TMsgBox Hypertext(const TLinkHandler &ALinkHandler = TLinkHandler()) const;

    bool HasFlag(int bit) const { return bit >= 0 && bit < 32 && (FFlags & FlagBit(bit)) != 0; }
    bool AllowsCancellation() const { return HasFlag(tfAllowDialogCancellation); }

    // Shows the box modally over AOwnerForm (else over the active window; with
    // bUseDeskTopWindow and no owner, over no window at all) and returns the pressed
    // button's result: mrOk, mrCancel (also Escape/close, and when nothing can be shown),
    // mrYes, mrNo, ... or a custom button's ModalResult.
    int Execute(QWidget *AOwnerForm = nullptr, bool bUseDeskTopWindow = false);

    // The test seam; an empty function restores the real dialog.
    static void SetTestHandler(TMsgBoxHandler handler);
    static bool HasTestHandler();
};

// A new box whose main instruction is AText.
[[nodiscard]] TMsgBox MsgBox(const QString &AText);

// Title shown when a box has no caption of its own.
QString ApplicationTitle();

// Scripted answers for tests: while alive it is the test handler; each box gets the next
// queued answer (Fallback once the queue is empty) and is kept in Asked.
class TMsgBoxScript {
public:
    explicit TMsgBoxScript(QList<int> answers = {}, int fallback = mrCancel);
    ~TMsgBoxScript();
    TMsgBoxScript(const TMsgBoxScript &) = delete;
    TMsgBoxScript &operator=(const TMsgBoxScript &) = delete;

    void Push(int answer) { Answers.append(answer); }
    // The main instructions of the boxes asked so far, in order.
    QStringList MainTexts() const;

    QList<int> Answers;
    int Fallback;
    QList<TMsgBox> Asked;
    // When set, called for every box to decide the verification check box's final state.
    std::function<bool(const TMsgBox &)> VerificationAnswer;
};

} // namespace qg
