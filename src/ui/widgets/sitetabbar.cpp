#include "ui/widgets/sitetabbar.h"

#include <QPainter>

namespace qg {

SiteTabBar::SiteTabBar(QWidget *parent) : QTabBar(parent) {
    setObjectName(QStringLiteral("Taskbar"));
    setShape(QTabBar::RoundedSouth);
    setTabsClosable(false);
    setUsesScrollButtons(false);
    setExpanding(false);
    setDrawBase(false);
    setElideMode(Qt::ElideRight);
    setStyleSheet(QStringLiteral("QTabBar::tab:selected { font-weight: bold; }"
                                 "QTabBar::tab { padding: 3px 12px; margin-right: 1px; }"
                                 "QTabBar::tab:hover:!selected { background: palette(midlight); }"));
}

QStringList SiteTabBar::captions() const {
    QStringList list;
    for (int i = 0; i < count(); ++i)
        list.append(caption(i));
    return list;
}

QString SiteTabBar::caption(int index) const {
    return tabData(index).toString();
}

int SiteTabBar::addCaption(const QString &caption) {
    const int i = addTab(QString(caption).replace(QLatin1Char('&'), QLatin1String("&&")));
    setTabData(i, caption);
    return i;
}

void SiteTabBar::setCaption(int index, const QString &caption) {
    setTabText(index, QString(caption).replace(QLatin1Char('&'), QLatin1String("&&")));
    setTabData(index, caption);
}

void SiteTabBar::paintEvent(QPaintEvent *event) {
    {
        // The whole bar first takes the bar's colour, so no stale pixels show between tabs.
        QPainter p(this);
        p.fillRect(rect(), barColor.isValid() ? barColor : palette().color(QPalette::Window));
    }
    QTabBar::paintEvent(event);
}

} // namespace qg
