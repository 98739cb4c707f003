#pragma once
// TFrmPassword: the small modal prompt for one password (open a protected file, check or set
// the file password, unlock the window, an FTP password, the password of imported users).
// It only collects the text; the caller decides what it means.
//
// Test seam: with TFrmPassword::SetTestHandler set, ShowModal hands the prepared dialog to
// the handler instead of showing it; the handler may type into EditPass and returns mrOk or
// mrCancel. TPasswordScript is a ready-made handler answering from a queue.
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qg {

class TStrengthBars;

class TFrmPassword : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPassword(QWidget *owner = nullptr);

    // On while a new password is chosen: the bars rate the text as it is typed.
    bool bPasswordSetMode = false;
    // Shows the bars exactly when in set mode with the password shown.
    void UpdateMeter();

    // Puts the focus into EditPass once the event loop runs (after the dialog is visible).
    void PostFocusMessage();
    // Posts the focus message and shows the dialog modally: mrOk or mrCancel.
    int ShowModal();

    // Optional check run at OK: a non-empty answer is shown as a warning and the dialog stays.
    std::function<QString(const QString &password)> AcceptCheck;

    QLineEdit *EditPass = nullptr;
    QLabel *LblEditPass = nullptr;
    QLabel *LblExp = nullptr;
    QCheckBox *ChkHidePassword = nullptr;
    TStrengthBars *Bars = nullptr;

    using THandler = std::function<int(TFrmPassword &dialog)>;
    static void SetTestHandler(THandler handler);

public slots:
    void accept() override;

private:
    void ChkHidePasswordClick();
    void EditPassChange();
    void FocusEditPass();
};

// Scripted prompt answers for tests: each prompt takes the next answer (a text for OK, nullopt
// for Cancel; Cancel once the queue is empty) and its caption and explanation are recorded.
class TPasswordScript {
public:
    explicit TPasswordScript(QList<std::optional<QString>> answers = {});
    ~TPasswordScript();
    TPasswordScript(const TPasswordScript &) = delete;
    TPasswordScript &operator=(const TPasswordScript &) = delete;

    struct TAsked {
        QString Caption;
        QString Explanation;
        bool SetMode = false;
    };
    QList<std::optional<QString>> Answers;
    QList<TAsked> Asked;
};

} // namespace qg
