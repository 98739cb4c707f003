#pragma once
// The window that shows a TaskMessage: main instruction, content, icon, command links, common
// and custom buttons, expandable details, footer, verification check box and links.
#include "ui/dialogs/taskmessage.h"

#include <QDialog>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QScrollArea;
class QToolButton;

namespace qg {

class TaskDialog : public QDialog {
    Q_OBJECT
public:
    explicit TaskDialog(const TaskMessage &box, QWidget *parent = nullptr);

    bool verificationChecked() const;
    // The button that ends the dialog with this result, or null.
    QAbstractButton *buttonFor(int result) const;
    QLabel *mainInstructionLabel() const { return m_mainLabel; }
    QLabel *contentLabel() const { return m_contentLabel; }
    QLabel *footerLabel() const { return m_footerLabel; }
    QLabel *detailsLabel() const { return m_detailsLabel; }
    QToolButton *detailsButton() const { return m_detailsButton; }
    QCheckBox *verificationBox() const { return m_verification; }

    // Texts of a box as the labels show them: plain text, or with links enabled rich text
    // in which only <a href="..."> anchors survive and everything else is escaped.
    static QString labelText(const QString &text, bool hyperlinks);

    // The icons for m_icon/m_footerIcon numbers; a null icon for 0 or an unknown number.
    static QIcon standardIcon(int number);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *makeLabel(const QString &text);
    void linkActivated(const QString &address);
    void setExpanded(bool expanded);
    void addButton(QAbstractButton *button, int result);

    TaskMessage m_box;
    QLabel *m_mainLabel = nullptr;
    QLabel *m_contentLabel = nullptr;
    QLabel *m_footerLabel = nullptr;
    QLabel *m_detailsLabel = nullptr;
    QScrollArea *m_detailsArea = nullptr; // holds m_detailsLabel
    QToolButton *m_detailsButton = nullptr;
    QCheckBox *m_verification = nullptr;
    QList<QPair<QAbstractButton *, int>> m_buttons;
};

} // namespace qg
