#pragma once
// Keeps a dialog inside the screen it opens on. The dialog's form goes into a scroll area that is
// as large as the form wants while the screen has room, and scrolls once it has not (a small
// screen at a large scale), so the buttons outside the area stay in reach.
#include <QScrollArea>

class QDialog;
class QLayout;

namespace qg {

class ScreenFitArea : public QScrollArea {
    Q_OBJECT
public:
    // Takes over body as the area's widget, and watches dialog for being shown.
    ScreenFitArea(QWidget *body, QDialog *dialog);

    // The whole form, plus the scroll bar where the area is capped below it, within the cap.
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitToScreen();
    QDialog *m_dialog;
};

// A widget holding layout, in a ScreenFitArea of dialog: add what this returns to the dialog's
// own layout where the form was.
ScreenFitArea *scrollWhenTooLarge(QLayout *layout, QDialog *dialog);

} // namespace qg
