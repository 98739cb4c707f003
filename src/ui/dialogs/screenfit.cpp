#include "ui/dialogs/screenfit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

namespace qg {

namespace {

// The window manager's frame around a dialog. Before the dialog is mapped the platform may not
// know it yet, so at least a common title bar and border are kept free.
QMargins decoration(const QDialog *dialog) {
    QMargins m;
    if (const QWindow *w = dialog->windowHandle())
        m = w->frameMargins();
    return QMargins(std::max(m.left(), 4), std::max(m.top(), 32), std::max(m.right(), 4), std::max(m.bottom(), 4));
}

} // namespace

ScreenFitArea::ScreenFitArea(QWidget *body, QDialog *dialog) : QScrollArea(dialog), m_dialog(dialog) {
    setObjectName(QStringLiteral("screenFitArea"));
    setFrameShape(QFrame::NoFrame);
    // No stop of its own in the Tab order: Tab goes from field to field, scrolling to each.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setWidget(body);
    // The form keeps the dialog's own colour; a scroll area would paint it as a list's base.
    setBackgroundRole(QPalette::Window);
    body->setBackgroundRole(QPalette::Window);
    body->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    dialog->installEventFilter(this);
    // Whichever way the focus comes in (Tab from the buttons, an Alt+letter), its field shows.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && widget() && widget()->isAncestorOf(now))
            ensureWidgetVisible(now);
    });
}

QSize ScreenFitArea::sizeHint() const {
    const int f = frameWidth() * 2;
    QSize s = widget() ? widget()->sizeHint().expandedTo(widget()->minimumSizeHint()) : QSize();
    s += QSize(f, f);
    if (s.height() > maximumHeight())
        s.rwidth() += verticalScrollBar()->sizeHint().width();
    if (s.width() > maximumWidth())
        s.rheight() += horizontalScrollBar()->sizeHint().height();
    // Bounded here too: a tab widget asks its pages directly, not through a layout that would.
    return s.boundedTo(maximumSize());
}

bool ScreenFitArea::eventFilter(QObject *watched, QEvent *event) {
    // Before QDialog's own show handling, which centres the dialog at the size it has then.
    if (watched == m_dialog && event->type() == QEvent::Show)
        fitToScreen();
    return QScrollArea::eventFilter(watched, event);
}

void ScreenFitArea::fitToScreen() {
    const QScreen *screen = m_dialog->screen();
    if (!screen)
        return;
    const QMargins m = decoration(m_dialog);
    const QSize room = screen->availableGeometry().size() - QSize(m.left() + m.right(), m.top() + m.bottom());
    // The layouts between here and the dialog cache their hints: tell each of them.
    auto relayout = [this] {
        for (QWidget *w = this; w && w != m_dialog; w = w->parentWidget())
            w->updateGeometry();
        if (QLayout *layout = m_dialog->layout())
            layout->invalidate();
    };
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    relayout();
    // Height first: a capped height adds a scroll bar, which the width must then make room for.
    const int tooTall = m_dialog->sizeHint().height() - room.height();
    if (tooTall > 0)
        setMaximumHeight(std::max(sizeHint().height() - tooTall, 60));
    relayout();
    const int tooWide = m_dialog->sizeHint().width() - room.width();
    if (tooWide > 0)
        setMaximumWidth(std::max(sizeHint().width() - tooWide, 120));
    relayout();
    if (QLayout *layout = m_dialog->layout())
        layout->activate();
    // A dialog without a fixed size was given its size before it showed.
    m_dialog->resize(m_dialog->size().boundedTo(room).expandedTo(m_dialog->minimumSize()));
}

ScreenFitArea *scrollWhenTooLarge(QLayout *layout, QDialog *dialog) {
    auto *body = new QWidget;
    body->setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    return new ScreenFitArea(body, dialog);
}

} // namespace qg
