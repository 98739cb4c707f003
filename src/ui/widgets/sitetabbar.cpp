#include "ui/widgets/sitetabbar.h"

#include <QPainter>

#include <algorithm>

namespace qg {

SiteTabBar::SiteTabBar(QWidget *parent) : QTabBar(parent) {
    setObjectName(QStringLiteral("siteTabs"));
    setShape(QTabBar::RoundedSouth);
    setTabsClosable(false);
    // However many sites there are, the bar scrolls instead of widening the window.
    setUsesScrollButtons(true);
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
    setTabToolTip(i, caption);
    return i;
}

void SiteTabBar::setCaption(int index, const QString &caption) {
    setTabText(index, QString(caption).replace(QLatin1Char('&'), QLatin1String("&&")));
    setTabData(index, caption);
    setTabToolTip(index, caption);
}

// A long site name is cut short with an ellipsis; its tooltip gives it in full.
QSize SiteTabBar::tabSizeHint(int index) const {
    QSize size = QTabBar::tabSizeHint(index);
    size.setWidth(std::min(size.width(), fontMetrics().averageCharWidth() * kMaxTabChars));
    return size;
}

QSize SiteTabBar::minimumSizeHint() const {
    // Room for the scroll buttons and part of a tab, never the sum of the tabs.
    return {fontMetrics().averageCharWidth() * kMaxTabChars / 2, QTabBar::minimumSizeHint().height()};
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
