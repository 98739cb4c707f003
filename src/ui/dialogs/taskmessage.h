#pragma once
// TaskMessage: every error, warning, question and confirmation of the program is one of these
// value records, built by chained steps and shown by Execute.
//
//   if (taskMessage(tr("Delete it?")).Question().yesNo().Execute(this) == YesResult) ...
//
// Each step returns a changed copy and never alters the box it is called on; only Execute
// writes into its own box (m_owner) and into the caller's verification flag.
//
// The test seam: every Execute of the process goes through TaskMessage::setTestHandler when a
// handler is set. The handler gets the box (m_owner already written) and the check box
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

// Results Execute returns (a custom button returns its own modalResult).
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

// Bit numbers of m_flags (addFlag takes these).
enum TaskDialogFlag : int {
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
constexpr uint32_t flagBit(int bit) {
    return uint32_t(1) << bit;
}

// Icon numbers of m_icon and m_footerIcon.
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
    QPointer<QWidget> m_owner;
    QString m_caption;
    QString m_mainText;
    QString m_secondText;
    QString m_detailsCaption;
    QString m_detailsText;
    DetailsPosition m_detailsPosition = DetailsInContent;
    bool m_detailsExpanded = false;
    int m_icon = kIconNone;
    QIcon m_customIcon; // null: none
    CommonButtons m_buttons = 0;
    CommonButton m_defButton = OkButton;
    QList<TaskDialogButton> m_customButtons;
    QString m_footerText;
    int m_footerIcon = kIconNone;
    QIcon m_customFooterIcon; // null: none
    QString m_verificationText;
    bool m_verificationChecked = false;
    bool *m_verificationCheckedRes = nullptr; // the caller's flag, borrowed
    uint32_t m_flags = flagBit(tfAllowDialogCancellation) | flagBit(tfPositionRelativeToWindow);
    bool m_hyperlinks = false;
    LinkHandler m_linkHandler;

    // Steps: each returns the changed copy.
    [[nodiscard]] TaskMessage text(const QString &value) const;
    // AText with %1, %2, ... replaced by Args in order.
    [[nodiscard]] TaskMessage textFmt(const QString &value, const QStringList &Args) const;
    [[nodiscard]] TaskMessage windowCaption(const QString &value) const;
    [[nodiscard]] TaskMessage warning() const;
    [[nodiscard]] TaskMessage error() const;
    [[nodiscard]] TaskMessage info() const;
    [[nodiscard]] TaskMessage shield() const;
    [[nodiscard]] TaskMessage question() const;
    [[nodiscard]] TaskMessage customIcon(const QIcon &icon) const;
    [[nodiscard]] TaskMessage OK() const;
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
    // AChecked (may be null) gives the check box its start state and receives its final state.
    [[nodiscard]] TaskMessage verification(const QString &value, bool *checked = nullptr) const;
    // Links (<a href="...">text</a>) in the texts become active; a null handler opens them.
    [[nodiscard]] TaskMessage hypertext(const LinkHandler &linkHandler = LinkHandler()) const;

    bool hasFlag(int bit) const { return bit >= 0 && bit < 32 && (m_flags & flagBit(bit)) != 0; }
    bool allowsCancellation() const { return hasFlag(tfAllowDialogCancellation); }

    // Shows the box modally over ownerForm (else over the active window; with
    // useDesktopWindow and no owner, over no window at all) and returns the pressed
    // button's result: OkResult, CancelResult (also Escape/close, and when nothing can be shown),
    // YesResult, NoResult, ... or a custom button's modalResult.
    int execute(QWidget *ownerForm = nullptr, bool useDesktopWindow = false);

    // The test seam; an empty function restores the real dialog.
    static void setTestHandler(MsgBoxHandler handler);
    static bool hasTestHandler();
};

// A new box whose main instruction is AText.
[[nodiscard]] TaskMessage taskMessage(const QString &value);

// Title shown when a box has no caption of its own.
QString applicationTitle();

// Scripted answers for tests: while alive it is the test handler; each box gets the next
// queued answer (Fallback once the queue is empty) and is kept in Asked.
class TaskMessageScript {
public:
    explicit TaskMessageScript(QList<int> answers = {}, int fallback = CancelResult);
    ~TaskMessageScript();
    TaskMessageScript(const TaskMessageScript &) = delete;
    TaskMessageScript &operator=(const TaskMessageScript &) = delete;

    void push(int answer) { m_answers.append(answer); }
    // The main instructions of the boxes asked so far, in order.
    QStringList mainTexts() const;

    QList<int> m_answers;
    int m_fallback;
    QList<TaskMessage> m_asked;
    // When set, called for every box to decide the verification check box's final state.
    std::function<bool(const TaskMessage &)> m_verificationAnswer;
};

} // namespace qg
