#pragma once
// The row of site tabs under the user list: "All Sites" and one tab per site,
// at the bottom edge, the active caption bold. Tabs are tied to sites only by caption.
#include <QTabBar>

namespace qg {

class SiteTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit SiteTabBar(QWidget *parent = nullptr);

    // Set while the tabs are rebuilt, so the change handler ignores what the rebuild causes.
    bool rebuilding = false;
    // Captions as the sites name them; "&" in a name is shown as it is, never as a mnemonic.
    QStringList captions() const;
    QString caption(int index) const;
    int addCaption(const QString &caption);
    void setCaption(int index, const QString &caption);
    QColor barColor;

    QSize minimumSizeHint() const override;

    // The widest a tab grows, in average characters of the bar's font.
    static constexpr int kMaxTabChars = 28;

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize tabSizeHint(int index) const override;
};

} // namespace qg
