#pragma once
// TaskMessage: every error, warning, question and confirmation of the program is one of these
// value records, built by chained steps and shown by execute().
//
//   if (taskMessage(tr("Delete it?")).question().yesNo().execute(this) == YesResult) ...
//
// Each step returns a changed copy and never alters the box it is called on; only execute()
// writes into its own box (owner) and into the caller's verification flag.
//
// The test seam: every execute() of the process goes through TaskMessage::setTestHandler when a
// handler is set. The handler gets the box (owner already written) and the check box
// state, which it may change, and returns the button "pressed"; no window is created.
// TaskMessageScript below is a ready-made handler that answers from a queue and records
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

// Results execute() returns (a custom button returns its own modalResult).
constexpr int OkResult = 1;
constexpr int CancelResult = 2;
constexpr int RetryResult = 4;
constexpr int YesResult = 6;
constexpr int NoResult = 7;
constexpr int CloseResult = 8;

// Common buttons, as bits of a button set.
enum CommonButton : uint32_t {
    OkButton = 0x1,
    YesButton = 0x2,
    NoButton = 0x4,
    CancelButton = 0x8,
    RetryButton = 0x10,
    CloseButton = 0x20,
};
using CommonButtons = uint32_t;

// The result a common button gives (OkResult for OkButton, ...); 0 for anything else.
int commonButtonResult(CommonButton button);

enum DetailsPosition { DetailsInContent, DetailsInFooter };

// Bit numbers of flags (addFlag takes these).
enum TaskDialogFlag : int {
    EnableHyperlinks = 0,
    UseHiconMain = 1,
    UseHiconFooter = 2,
    AllowDialogCancellation = 3,
    UseCommandLinks = 4,
    UseCommandLinksNoIcon = 5,
    ExpandFooterArea = 6,
    ExpandedByDefault = 7,
    VerificationFlagChecked = 8,
    ShowProgressBar = 9,
    ShowMarqueeProgressBar = 10,
    CallbackTimer = 11,
    PositionRelativeToWindow = 12,
    RtlLayout = 13,
    NoDefaultRadioButton = 14,
    CanBeMinimized = 15,
    SizeToContent = 16,
};
constexpr uint32_t flagBit(int bit) {
    return uint32_t(1) << bit;
}

// Icon numbers of icon and footerIcon.
constexpr int kIconNone = 0;
constexpr int kIconWarning = 1;
constexpr int kIconError = 2;
constexpr int kIconInformation = 3;
constexpr int kIconShield = 4;
constexpr int kIconQuestion = 32514;

struct TaskDialogButton {
    QString caption; // with command links: "text\nnote"
    int modalResult = 0;
    bool isDefault = false;

    bool operator==(const TaskDialogButton &) const = default;
};

using LinkHandler = std::function<void(const QString &address)>;

class TaskMessage;
// Answers a box instead of showing it; may change *verificationChecked.
using MsgBoxHandler = std::function<int(const TaskMessage &box, bool *verificationChecked)>;

class TaskMessage {
public:
    QPointer<QWidget> owner;
    QString caption;
    QString mainText;
    QString secondText;
    QString detailsCaption;
    QString detailsText;
    DetailsPosition detailsPosition = DetailsInContent;
    bool detailsExpanded = false;
    int icon = kIconNone;
    QIcon customMainIcon; // null: none
    CommonButtons buttons = 0;
    CommonButton defaultButton = OkButton;
    QList<TaskDialogButton> customButtons;
    QString footerText;
    int footerIcon = kIconNone;
    QIcon customFooterIcon; // null: none
    QString verificationText;
    bool verificationChecked = false;
    bool *verificationResult = nullptr; // the caller's flag, borrowed
    uint32_t flags = flagBit(AllowDialogCancellation) | flagBit(PositionRelativeToWindow);
    bool hyperlinks = false;
    LinkHandler linkHandler;

    // Steps: each returns the changed copy.
    [[nodiscard]] TaskMessage text(const QString &value) const;
    // value with %1, %2, ... replaced by args in order.
    [[nodiscard]] TaskMessage textFmt(const QString &value, const QStringList &args) const;
    [[nodiscard]] TaskMessage windowCaption(const QString &value) const;
    [[nodiscard]] TaskMessage warning() const;
    [[nodiscard]] TaskMessage error() const;
    [[nodiscard]] TaskMessage info() const;
    [[nodiscard]] TaskMessage shield() const;
    [[nodiscard]] TaskMessage question() const;
    [[nodiscard]] TaskMessage customIcon(const QIcon &icon) const;
    [[nodiscard]] TaskMessage ok() const;
    [[nodiscard]] TaskMessage okCancel() const;
    [[nodiscard]] TaskMessage cancel() const;
    [[nodiscard]] TaskMessage close() const;
    [[nodiscard]] TaskMessage yesNoCancel() const;
    // Yes and No only: Escape and the close button no longer end the dialog.
    [[nodiscard]] TaskMessage yesNo() const;
    [[nodiscard]] TaskMessage defButton(CommonButton button) const;
    [[nodiscard]] TaskMessage addButton(const QString &caption, int modalResult, bool isDefault = false) const;
    // Bit numbers of 32 or more are ignored.
    [[nodiscard]] TaskMessage addFlag(int flag) const;
    [[nodiscard]] TaskMessage details(const QString &value, DetailsPosition position = DetailsInContent,
                                  const QString &caption = QString(), bool expanded = false) const;
    [[nodiscard]] TaskMessage footer(const QString &value, int icon = kIconNone, const QIcon &customIcon = QIcon()) const;
    // checked (may be null) gives the check box its start state and receives its final state.
    [[nodiscard]] TaskMessage verification(const QString &value, bool *checked = nullptr) const;
    // Links (<a href="...">text</a>) in the texts become active; a null handler opens them.
    [[nodiscard]] TaskMessage hypertext(const LinkHandler &linkHandler = LinkHandler()) const;

    bool hasFlag(int bit) const { return bit >= 0 && bit < 32 && (flags & flagBit(bit)) != 0; }
    bool allowsCancellation() const { return hasFlag(AllowDialogCancellation); }

    // Shows the box modally over ownerForm (else over the active window; with
    // useDesktopWindow and no owner, over no window at all) and returns the pressed
    // button's result: OkResult, CancelResult (also Escape/close, and when nothing can be shown),
    // YesResult, NoResult, ... or a custom button's modalResult.
    int execute(QWidget *ownerForm = nullptr, bool useDesktopWindow = false);

    // The test seam; an empty function restores the real dialog.
    static void setTestHandler(MsgBoxHandler handler);
    static bool hasTestHandler();
};

// A new box whose main instruction is value.
[[nodiscard]] TaskMessage taskMessage(const QString &value);

// Title shown when a box has no caption of its own.
QString applicationTitle();

// Scripted answers for tests: while alive it is the test handler; each box gets the next
// queued answer (fallback once the queue is empty) and is kept in asked.
class TaskMessageScript {
public:
    explicit TaskMessageScript(QList<int> answers = {}, int fallback = CancelResult);
    ~TaskMessageScript();
    TaskMessageScript(const TaskMessageScript &) = delete;
    TaskMessageScript &operator=(const TaskMessageScript &) = delete;

    void push(int answer) { answers.append(answer); }
    // The main instructions of the boxes asked so far, in order.
    QStringList mainTexts() const;

    QList<int> answers;
    int fallback;
    QList<TaskMessage> asked;
    // When set, called for every box to decide the verification check box's final state.
    std::function<bool(const TaskMessage &)> verificationAnswer;
};

} // namespace qg
