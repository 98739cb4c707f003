#pragma once
// The row of site tabs under the user list (the "Taskbar"): "All Sites" and one tab per site,
// at the bottom edge, the active caption bold. Tabs are tied to sites only by caption.
#include <QTabBar>

namespace qg {

class TSiteTabs : public QTabBar {
    Q_OBJECT
public:
    explicit TSiteTabs(QWidget *parent = nullptr);

    // Set while the tabs are rebuilt, so the change handler ignores what the rebuild causes.
    bool Rebuilding = false;
    // Captions as the sites name them; "&" in a name is shown as it is, never as a mnemonic.
    QStringList Captions() const;
    QString Caption(int index) const;
    int AddCaption(const QString &caption);
    void SetCaption(int index, const QString &caption);
    QColor BarColor;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace qg
