#pragma once
// The window that shows a TMsgBox: main instruction, content, icon, command links, common
// and custom buttons, expandable details, footer, verification check box and links.
#include "msgbox.h"

#include <QDialog>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QToolButton;

namespace qg {

class TTaskDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTaskDialog(const TMsgBox &box, QWidget *parent = nullptr);

    bool VerificationChecked() const;
    // The button that ends the dialog with this result, or null.
    QAbstractButton *ButtonFor(int result) const;
    QLabel *MainInstructionLabel() const { return fMainLabel; }
    QLabel *ContentLabel() const { return fContentLabel; }
    QLabel *FooterLabel() const { return fFooterLabel; }
    QLabel *DetailsLabel() const { return fDetailsLabel; }
    QToolButton *DetailsButton() const { return fDetailsButton; }
    QCheckBox *VerificationBox() const { return fVerification; }

    // Texts of a box as the labels show them: plain text, or with links enabled rich text
    // in which only <a href="..."> anchors survive and everything else is escaped.
    static QString LabelText(const QString &text, bool hyperlinks);

    // The icons for FIcon/FFooterIcon numbers; a null icon for 0 or an unknown number.
    static QIcon StandardIcon(int number);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *MakeLabel(const QString &text);
    void LinkActivated(const QString &address);
    void SetExpanded(bool expanded);
    void AddButton(QAbstractButton *button, int result);

    TMsgBox fBox;
    QLabel *fMainLabel = nullptr;
    QLabel *fContentLabel = nullptr;
    QLabel *fFooterLabel = nullptr;
    QLabel *fDetailsLabel = nullptr;
    QToolButton *fDetailsButton = nullptr;
    QCheckBox *fVerification = nullptr;
    QList<QPair<QAbstractButton *, int>> fButtons;
};

} // namespace qg
