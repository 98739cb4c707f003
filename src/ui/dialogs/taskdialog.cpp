/*
 * Builds a modal window from a copy of a TaskMessage and ends it with the integer result of the
 * button pressed. The constructor does most of the work: it lays out icon, texts, buttons, check
 * box and footer, and registers buttons through addButton, so that m_buttons is complete before
 * the default is picked from it. Escape and the close box are checked against the cancellation
 * flag of the box and come out as CancelResult. The label, scroll area and toggle button of the
 * details are created together or not at all, which setExpanded relies on.
 */
#include "ui/dialogs/taskdialog.h"

#include "ui/common/desktopshell.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCommandLinkButton>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace qg {

namespace {

// Our own shield: a rounded shield split into blue and gold halves.
QIcon shieldIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The drawing scales with size: at 32 the margin is 2.56 pixels and the outline below is
        // 32 / 24, about 1.33 pixels wide. At 16 the outline is held at 1 pixel so that it does
        // not fade.
        const qreal w = size, m = size * 0.08;
        QPainterPath shield;
        shield.moveTo(w / 2, m);
        shield.cubicTo(w * 0.66, m * 2, w * 0.8, m * 2, w - m * 1.5, m * 2);
        shield.lineTo(w - m * 1.5, w * 0.45);
        shield.cubicTo(w - m * 1.5, w * 0.75, w * 0.7, w * 0.88, w / 2, w - m);
        shield.cubicTo(w * 0.3, w * 0.88, m * 1.5, w * 0.75, m * 1.5, w * 0.45);
        shield.lineTo(m * 1.5, m * 2);
        shield.cubicTo(w * 0.2, m * 2, w * 0.34, m * 2, w / 2, m);
        shield.closeSubpath();
        // The clip cuts the four square fills to the shield's shape. It is lifted again before the
        // outline is drawn, because a pen is centred on its path and the outer half of the line
        // would be cut off.
        p.setClipPath(shield);
        p.fillRect(QRectF(0, 0, w / 2, w / 2), QColor(0x2A, 0x5C, 0xC8));
        p.fillRect(QRectF(w / 2, 0, w / 2, w / 2), QColor(0xF2, 0xB7, 0x05));
        p.fillRect(QRectF(0, w / 2, w / 2, w / 2), QColor(0xF2, 0xB7, 0x05));
        p.fillRect(QRectF(w / 2, w / 2, w / 2, w / 2), QColor(0x2A, 0x5C, 0xC8));
        p.setClipping(false);
        p.setPen(QPen(QColor(0x33, 0x33, 0x33), qMax<qreal>(1.0, size / 24.0)));
        p.drawPath(shield);
        // Painting has to be finished before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// The extent is in logical pixels; passing the widget's pixel ratio keeps the icon sharp on scaled
// screens. An extent of 16 at ratio 2 asks for 32 device pixels.
QPixmap iconPixmap(const QIcon &icon, int extent, const QWidget *w) {
    return icon.pixmap(QSize(extent, extent), w->devicePixelRatioF());
}

} // namespace

QIcon TaskDialog::standardIcon(int number) {
    QStyle *style = QApplication::style();
    switch (number) {
    case kIconWarning:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case kIconError:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case kIconInformation:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case kIconShield: {
        // Drawn once, on first use, and shared afterwards. It must not become a namespace-level
        // static, since pixmaps need a running GUI application.
        static const QIcon shield = shieldIcon();
        return shield;
    }
    case kIconQuestion:
        return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    default:
        return QIcon();
    }
}

// Copies the text between anchors in escaped form and rebuilds each anchor from its captured
// address and caption, so no other markup reaches the label. Without hyperlinks only the line ends
// are normalised, and the caller must show the result as plain text.
QString TaskDialog::labelText(const QString &text, bool hyperlinks) {
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!hyperlinks)
        return plain;
    // Group 1 is an address in double quotes, group 2 one in single quotes, group 3 the caption.
    // The caption matches as little as possible, so two links in one paragraph stay two links, and
    // it may run over several lines.
    static const QRegularExpression anchor(
        QStringLiteral(R"re(<a\s+href\s*=\s*(?:"([^"]*)"|'([^']*)')\s*>(.*?)</a\s*>)re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Escaping comes first; done after the line breaks, it would turn the inserted break tags into
    // visible text.
    auto escape = [](const QString &s) { return s.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")); };
    QString html;
    qsizetype pos = 0;
    auto it = anchor.globalMatch(plain);
    while (it.hasNext()) {
        const auto m = it.next();
        html += escape(plain.mid(pos, m.capturedStart() - pos));
        // A start below 0 means group 2 took no part in the match. Testing the position rather
        // than the text keeps an empty single-quoted address apart from a missing one.
        const QString href = m.capturedStart(2) < 0 ? m.captured(1) : m.captured(2);
        html += QStringLiteral("<a href=\"") + href.toHtmlEscaped() + QStringLiteral("\">") + escape(m.captured(3)) +
                QStringLiteral("</a>");
        pos = m.capturedEnd();
    }
    // The rest after the last anchor, or the whole text when there was none.
    html += escape(plain.mid(pos));
    return html;
}

// Reads m_box, so m_box must be set before the first label is made. The text format is set
// explicitly to match what labelText returned; automatic detection could take plain text that
// looks like markup for rich text.
QLabel *TaskDialog::makeLabel(const QString &text) {
    auto *label = new QLabel(labelText(text, m_box.hyperlinks), this);
    label->setWordWrap(true);
    label->setTextFormat(m_box.hyperlinks ? Qt::RichText : Qt::PlainText);
    // With this off the label emits linkActivated instead of opening the address itself, which
    // lets the handler of the box decide.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(m_box.hyperlinks ? Qt::TextBrowserInteraction : Qt::TextSelectableByMouse);
    connect(label, &QLabel::linkActivated, this, &TaskDialog::linkActivated);
    return label;
}

TaskDialog::TaskDialog(const TaskMessage &box, QWidget *parent) : QDialog(parent), m_box(box) {
    setWindowTitle(box.caption.isEmpty() ? applicationTitle() : box.caption);
    setModal(true);
    // CustomizeWindowHint drops the default title bar buttons, so a close button appears only when
    // the box can be cancelled.
    Qt::WindowFlags wf = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (box.allowsCancellation())
        wf |= Qt::WindowCloseButtonHint;
    setWindowFlags(wf);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->setSizeConstraint(QLayout::SetMinimumSize);

    // Content area on the base colour, like a task dialog.
    auto *top = new QWidget(this);
    top->setBackgroundRole(QPalette::Base);
    top->setAutoFillBackground(true);
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(12, 12, 12, 12);
    topRow->setSpacing(10);
    // A custom icon wins over the icon number. When both give nothing, no label is added and the
    // texts take the full width.
    const QIcon mainIcon = !box.customMainIcon.isNull() ? box.customMainIcon : standardIcon(box.icon);
    if (!mainIcon.isNull()) {
        auto *iconLabel = new QLabel(top);
        iconLabel->setObjectName(QStringLiteral("mainIcon"));
        iconLabel->setPixmap(iconPixmap(mainIcon, 32, this));
        iconLabel->setAlignment(Qt::AlignTop);
        topRow->addWidget(iconLabel, 0, Qt::AlignTop);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    topRow->addLayout(texts, 1);

    if (!box.mainText.isEmpty()) {
        m_mainLabel = makeLabel(box.mainText);
        m_mainLabel->setObjectName(QStringLiteral("mainInstruction"));
        QFont f = m_mainLabel->font();
        // Relative to the user's font: 10 points become 13.
        f.setPointSizeF(f.pointSizeF() * 1.3);
        f.setBold(true);
        m_mainLabel->setFont(f);
        QPalette pal = m_mainLabel->palette();
        // Task-dialog blue, lighter on a dark theme so it stays readable.
        const bool dark = top->palette().color(QPalette::Base).lightness() < 128;
        const QColor blue = dark ? QColor(0x8A, 0xB4, 0xF0) : QColor(0x1F, 0x4E, 0xA8);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
            pal.setColor(role, blue);
        m_mainLabel->setPalette(pal);
        texts->addWidget(m_mainLabel);
    }
    if (!box.secondText.isEmpty()) {
        m_contentLabel = makeLabel(box.secondText);
        m_contentLabel->setObjectName(QStringLiteral("content"));
        texts->addWidget(m_contentLabel);
    }
    if (!box.detailsText.isEmpty()) {
        m_detailsLabel = makeLabel(box.detailsText);
        m_detailsLabel->setObjectName(QStringLiteral("details"));
        // A long log scrolls inside the box, which stays within the screen.
        m_detailsArea = new QScrollArea(this);
        m_detailsArea->setObjectName(QStringLiteral("detailsArea"));
        m_detailsArea->setFrameShape(QFrame::NoFrame);
        m_detailsArea->setWidgetResizable(true);
        m_detailsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_detailsArea->setBackgroundRole(QPalette::Base);
        m_detailsArea->setWidget(m_detailsLabel);
        const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        // At most a third of the usable screen height: with 1080 pixels the limit is 360, so a log
        // 900 high gets 360 and scrolls, while one 100 high gets 102.
        const int room = screen ? screen->availableGeometry().height() / 3 : 240;
        m_detailsArea->setMinimumHeight(std::min(m_detailsLabel->sizeHint().height() + 2, room));
        if (box.detailsPosition == DetailsInContent)
            texts->addWidget(m_detailsArea);
    }

    const bool commandLinks = box.hasFlag(UseCommandLinks) || box.hasFlag(UseCommandLinksNoIcon);
    // Custom push buttons wait here because their row is built later. Command links are registered
    // at once, so in either case custom buttons come before the common ones in m_buttons.
    QList<QPair<QAbstractButton *, int>> customPush;
    for (const TaskDialogButton &rec : box.customButtons) {
        if (commandLinks) {
            // The first line break splits button text from note. "Delete\r\nNo undo" breaks at
            // index 7; the left part still ends in the carriage return, which is chopped, leaving
            // "Delete" and the note "No undo".
            const qsizetype nl = rec.caption.indexOf(QLatin1Char('\n'));
            QString text = nl < 0 ? rec.caption : rec.caption.left(nl);
            if (text.endsWith(QLatin1Char('\r')))
                text.chop(1);
            auto *link = new QCommandLinkButton(text, nl < 0 ? QString() : rec.caption.mid(nl + 1), top);
            // When both command link flags are set, the icon stays.
            if (box.hasFlag(UseCommandLinksNoIcon) && !box.hasFlag(UseCommandLinks))
                link->setIcon(QIcon());
            texts->addWidget(link);
            addButton(link, rec.modalResult);
        } else {
            customPush.append({new QPushButton(rec.caption, this), rec.modalResult});
        }
    }
    texts->addStretch(1);
    top->setMinimumWidth(400);
    root->addWidget(top, 1);

    // Button area: expand control and check box on the left, buttons on the right.
    auto *bottom = new QWidget(this);
    auto *grid = new QGridLayout(bottom);
    grid->setContentsMargins(12, 10, 12, 10);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    for (auto &[button, result] : customPush) {
        buttonRow->addWidget(button);
        addButton(button, result);
    }
    // The order of this table is the order on screen, whatever the bit values: Retry stands before
    // Cancel although its bit is higher. The captions are only marked for translation here and
    // translated by tr() when the button is made.
    static const struct {
        CommonButton button;
        const char *caption;
    } commons[] = {{OkButton, QT_TR_NOOP("OK")},           {YesButton, QT_TR_NOOP("&Yes")},
                   {NoButton, QT_TR_NOOP("&No")},          {RetryButton, QT_TR_NOOP("&Retry")},
                   {CancelButton, QT_TR_NOOP("Cancel")},   {CloseButton, QT_TR_NOOP("&Close")}};
    CommonButtons buttons = box.buttons;
    // A box that names no button at all still gets OK; one with custom buttons gets no common
    // button it did not ask for.
    if (buttons == 0 && box.customButtons.isEmpty())
        buttons = OkButton;
    for (const auto &c : commons) {
        if (!(buttons & c.button))
            continue;
        auto *b = new QPushButton(tr(c.caption), bottom);
        buttonRow->addWidget(b);
        addButton(b, commonButtonResult(c.button));
    }
    // The details button shares row 0 with the push buttons; the check box goes to row 1 across
    // both columns, even when there is no details button.
    int row = 0;
    if (m_detailsLabel) {
        m_detailsButton = new QToolButton(bottom);
        m_detailsButton->setObjectName(QStringLiteral("detailsButton"));
        m_detailsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_detailsButton->setAutoRaise(true);
        m_detailsButton->setCheckable(true);
        connect(m_detailsButton, &QToolButton::toggled, this, &TaskDialog::setExpanded);
        grid->addWidget(m_detailsButton, row, 0, Qt::AlignLeft);
    }
    grid->addLayout(buttonRow, row, 1);
    grid->setColumnStretch(1, 1);
    if (!box.verificationText.isEmpty()) {
        m_verification = new QCheckBox(box.verificationText, bottom);
        m_verification->setObjectName(QStringLiteral("verification"));
        m_verification->setChecked(box.verificationChecked);
        grid->addWidget(m_verification, ++row, 0, 1, 2, Qt::AlignLeft);
    }
    root->addWidget(bottom);

    const QIcon footerIcon = !box.customFooterIcon.isNull() ? box.customFooterIcon : standardIcon(box.footerIcon);
    // Details placed in the footer bring up the footer area even when there is no footer text.
    const bool footerDetails = m_detailsLabel && box.detailsPosition == DetailsInFooter;
    if (!box.footerText.isEmpty() || footerDetails) {
        auto *line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        root->addWidget(line);
        auto *footer = new QVBoxLayout;
        footer->setContentsMargins(12, 8, 12, 10);
        if (!box.footerText.isEmpty()) {
            auto *footRow = new QHBoxLayout;
            footRow->setSpacing(6);
            if (!footerIcon.isNull()) {
                auto *iconLabel = new QLabel(this);
                iconLabel->setObjectName(QStringLiteral("footerIcon"));
                iconLabel->setPixmap(iconPixmap(footerIcon, 16, this));
                footRow->addWidget(iconLabel, 0, Qt::AlignTop);
            }
            m_footerLabel = makeLabel(box.footerText);
            m_footerLabel->setObjectName(QStringLiteral("footer"));
            footRow->addWidget(m_footerLabel, 1);
            footer->addLayout(footRow);
        }
        if (footerDetails)
            footer->addWidget(m_detailsArea);
        root->addLayout(footer);
    }

    // The default: a custom button marked so, else the chosen common button, else the first.
    int defResult = commonButtonResult(box.defaultButton);
    for (const TaskDialogButton &rec : box.customButtons) {
        if (rec.isDefault) {
            defResult = rec.modalResult;
            break;
        }
    }
    // The wanted result may belong to no button. A yesNo() box keeps OkButton as its default,
    // result 1 matches neither 6 nor 7, and the first button, Yes, becomes the default.
    QAbstractButton *def = buttonFor(defResult);
    if (!def && !m_buttons.isEmpty())
        def = m_buttons.first().first;
    for (auto &[button, result] : m_buttons) {
        // Command links derive from QPushButton, so this cast reaches them as well.
        if (auto *push = qobject_cast<QPushButton *>(button))
            push->setDefault(button == def);
    }
    if (def)
        def->setFocus(Qt::OtherFocusReason);

    if (m_detailsButton) {
        // setChecked emits toggled only on a change, so a box that starts collapsed would never
        // run setExpanded. The direct call sets caption, arrow and visibility in both cases.
        m_detailsButton->setChecked(box.detailsExpanded);
        setExpanded(box.detailsExpanded);
    }
}

// done() makes exec() return the result and does not pass through reject(), so a Cancel button
// works even when Escape and the close box are disabled.
void TaskDialog::addButton(QAbstractButton *button, int result) {
    m_buttons.append({button, result});
    connect(button, &QAbstractButton::clicked, this, [this, result] { done(result); });
}

// When several buttons share a result, the first one registered is returned, which puts custom
// buttons ahead of common ones.
QAbstractButton *TaskDialog::buttonFor(int result) const {
    for (const auto &[button, r] : m_buttons)
        if (r == result)
            return button;
    return nullptr;
}

// Without a check box the starting value comes back unchanged, so the caller's flag keeps its
// state.
bool TaskDialog::verificationChecked() const {
    return m_verification ? m_verification->isChecked() : m_box.verificationChecked;
}

void TaskDialog::setExpanded(bool expanded) {
    if (!m_detailsLabel)
        return;
    m_detailsLabel->setVisible(expanded);
    m_detailsArea->setVisible(expanded);
    // A caption given by the box is used in both states; only the built-in one changes with them.
    const QString caption = !m_box.detailsCaption.isEmpty() ? m_box.detailsCaption
                            : expanded                      ? tr("Hide details")
                                                            : tr("See details");
    m_detailsButton->setText(caption);
    m_detailsButton->setArrowType(expanded ? Qt::UpArrow : Qt::DownArrow);
    // Fits the window to the details that were just shown or hidden.
    adjustSize();
}

void TaskDialog::linkActivated(const QString &address) {
    // The dialog stays open; the caller's handler decides, else the desktop opens the address.
    if (m_box.linkHandler)
        m_box.linkHandler(address);
    else
        shellOpen(address);
}

void TaskDialog::showEvent(QShowEvent *event) {
    // The base class places the dialog over its parent here, so the move below has to come after
    // it or it would be overridden.
    QDialog::showEvent(event);
    // Over the owner window by default; on the middle of the screen when the box asks so.
    if (!m_box.hasFlag(PositionRelativeToWindow) || !parentWidget()) {
        if (const QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
}

// Replaces the base version, which would end with 0, a value that is none of the box results. When
// cancelling is not allowed the call does nothing and the dialog stays open.
void TaskDialog::reject() {
    if (m_box.allowsCancellation())
        done(CancelResult);
}

void TaskDialog::closeEvent(QCloseEvent *event) {
    if (!m_box.allowsCancellation()) {
        event->ignore();
        return;
    }
    // The base class calls reject(), so closing the window also ends with CancelResult.
    QDialog::closeEvent(event);
}

void TaskDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && !m_box.allowsCancellation()) {
        // Accepting the event stops Escape here instead of letting it travel on to a parent. Other
        // keys go to the base class, so Enter still presses the default button.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace qg
