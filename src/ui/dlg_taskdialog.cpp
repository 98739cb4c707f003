/*
 * Builds a task dialog in ordinary widgets from the settings in a TMsgBox. The constructor lays
 * out the content, the button area and an optional footer, and registers the buttons through
 * AddButton in the order that decides the fallback default. A clicked button ends the dialog with
 * its own result code. Escape and the close button work only if the box allows cancellation, which
 * the window flags, reject, closeEvent and keyPressEvent each enforce. Expanding the details and
 * following a link leave the dialog open.
 */
#include "dlg_taskdialog.h"

#include "ui_common_shell.h"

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
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace qg {

namespace {

// Our own shield: a rounded shield split into blue and gold halves.
QIcon ShieldIcon()
{
    // Each size is drawn separately, so the icon has a sharp picture at hand instead of scaling a
    // single one.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // All coordinates are fractions of the size, so the shape is the same at each size; at 32
        // pixels the margin is 2.56.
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
        // The outline serves as a clip while four squares are filled, with equal colours
        // diagonally opposite each other.
        p.setClipPath(shield);
        p.fillRect(QRectF(0, 0, w / 2, w / 2), QColor(0x2A, 0x5C, 0xC8));
        p.fillRect(QRectF(w / 2, 0, w / 2, w / 2), QColor(0xF2, 0xB7, 0x05));
        p.fillRect(QRectF(0, w / 2, w / 2, w / 2), QColor(0xF2, 0xB7, 0x05));
        p.fillRect(QRectF(w / 2, w / 2, w / 2, w / 2), QColor(0x2A, 0x5C, 0xC8));
        // Clipping ends before the outline is drawn, or the outer half of the pen stroke would be
        // cut away. The pen is 1 pixel wide at size 16 and 2 at size 48.
        p.setClipping(false);
        p.setPen(QPen(QColor(0x33, 0x33, 0x33), qMax<qreal>(1.0, size / 24.0)));
        p.drawPath(shield);
        // The painter has to let go of the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// The extent is in logical pixels: 32 on a screen with a ratio of 2 asks for 64 device pixels,
// which keeps the icon sharp.
QPixmap IconPixmap(const QIcon &icon, int extent, const QWidget *w)
{
    return icon.pixmap(QSize(extent, extent), w->devicePixelRatioF());
}

} // namespace

// An unknown number gives a null icon, and the constructor then leaves out the icon label. The
// shield is drawn on first use and kept; the others come from the current style.
QIcon TTaskDialog::StandardIcon(int number)
{
    QStyle *style = QApplication::style();
    switch (number) {
    case kIconWarning: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case kIconError: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case kIconInformation: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case kIconShield: {
        static const QIcon shield = ShieldIcon();
        return shield;
    }
    case kIconQuestion: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    default: return QIcon();
    }
}

// With links on, the label shows rich text, so everything except well-formed anchors is escaped
// and appears literally. With links off, the label is plain text and escaping would show up as
// stray entities.
QString TTaskDialog::LabelText(const QString &text, bool hyperlinks)
{
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!hyperlinks)
        return plain;
    // The address may stand in double or single quotes, each with its own group. The link text is
    // matched as briefly as possible, so two links in one text do not merge into one.
    static const QRegularExpression anchor(QStringLiteral(R"re(<a\s+href\s*=\s*(?:"([^"]*)"|'([^']*)')\s*>(.*?)</a\s*>)re"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    auto escape = [](const QString &s) {
        return s.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    };
    QString html;
    qsizetype pos = 0;
    auto it = anchor.globalMatch(plain);
    while (it.hasNext()) {
        const auto m = it.next();
        html += escape(plain.mid(pos, m.capturedStart() - pos));
        // A start below zero means that group 2 took no part in the match. Testing the start
        // instead of the text keeps an empty single-quoted address in the right group.
        const QString href = m.capturedStart(2) < 0 ? m.captured(1) : m.captured(2);
        html += QStringLiteral("<a href=\"") + href.toHtmlEscaped() + QStringLiteral("\">") + escape(m.captured(3)) +
                QStringLiteral("</a>");
        pos = m.capturedEnd();
    }
    // The text after the last link; without any link this is the whole text.
    html += escape(plain.mid(pos));
    return html;
}

// The text format has to agree with what LabelText returned, so both depend on the same setting.
QLabel *TTaskDialog::MakeLabel(const QString &text)
{
    auto *label = new QLabel(LabelText(text, fBox.FHyperlinks), this);
    label->setWordWrap(true);
    label->setTextFormat(fBox.FHyperlinks ? Qt::RichText : Qt::PlainText);
    // With this off, QLabel emits linkActivated instead of opening the address itself, which gives
    // the caller's handler its chance.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(fBox.FHyperlinks ? Qt::TextBrowserInteraction : Qt::TextSelectableByMouse);
    connect(label, &QLabel::linkActivated, this, &TTaskDialog::LinkActivated);
    return label;
}

TTaskDialog::TTaskDialog(const TMsgBox &box, QWidget *parent) : QDialog(parent), fBox(box)
{
    setWindowTitle(box.FCaption.isEmpty() ? ApplicationTitle() : box.FCaption);
    setModal(true);
    // CustomizeWindowHint drops the default title bar buttons, so the close button appears only
    // when it is added here.
    Qt::WindowFlags wf = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (box.AllowsCancellation())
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
    // A custom icon takes precedence over the numbered one.
    const QIcon mainIcon = !box.FCustomIcon.isNull() ? box.FCustomIcon : StandardIcon(box.FIcon);
    if (!mainIcon.isNull()) {
        auto *iconLabel = new QLabel(top);
        iconLabel->setObjectName(QStringLiteral("mainIcon"));
        iconLabel->setPixmap(IconPixmap(mainIcon, 32, this));
        iconLabel->setAlignment(Qt::AlignTop);
        topRow->addWidget(iconLabel, 0, Qt::AlignTop);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    topRow->addLayout(texts, 1);

    if (!box.FMainText.isEmpty()) {
        fMainLabel = MakeLabel(box.FMainText);
        fMainLabel->setObjectName(QStringLiteral("mainInstruction"));
        QFont f = fMainLabel->font();
        f.setPointSizeF(f.pointSizeF() * 1.3);
        f.setBold(true);
        fMainLabel->setFont(f);
        QPalette pal = fMainLabel->palette();
        pal.setColor(QPalette::WindowText, QColor(0x1F, 0x4E, 0xA8));
        fMainLabel->setPalette(pal);
        texts->addWidget(fMainLabel);
    }
    if (!box.FSecondText.isEmpty()) {
        fContentLabel = MakeLabel(box.FSecondText);
        fContentLabel->setObjectName(QStringLiteral("content"));
        texts->addWidget(fContentLabel);
    }
    if (!box.FDetailsText.isEmpty()) {
        fDetailsLabel = MakeLabel(box.FDetailsText);
        fDetailsLabel->setObjectName(QStringLiteral("details"));
        // In the footer position the label is created here but placed later, when the footer
        // exists.
        if (box.FDetailsPosition == dpMain)
            texts->addWidget(fDetailsLabel);
    }

    const bool commandLinks = box.HasFlag(tfUseCommandLinks) || box.HasFlag(tfUseCommandLinksNoIcon);
    // Custom push buttons wait in this list because the button area has not been built yet;
    // command links go straight into the content.
    QList<QPair<QAbstractButton *, int>> customPush;
    for (const TTaskDialogButtonRec &rec : box.FCustomButtons) {
        if (commandLinks) {
            const qsizetype nl = rec.Caption.indexOf(QLatin1Char('\n'));
            // The first line becomes the title and the rest the description: "Save", a line break
            // and "Write the file" give those two texts. A carriage return left at the end of the
            // title is removed.
            QString text = nl < 0 ? rec.Caption : rec.Caption.left(nl);
            if (text.endsWith(QLatin1Char('\r')))
                text.chop(1);
            auto *link = new QCommandLinkButton(text, nl < 0 ? QString() : rec.Caption.mid(nl + 1), top);
            if (box.HasFlag(tfUseCommandLinksNoIcon) && !box.HasFlag(tfUseCommandLinks))
                link->setIcon(QIcon());
            texts->addWidget(link);
            AddButton(link, rec.ModalResult);
        } else {
            customPush.append({new QPushButton(rec.Caption, this), rec.ModalResult});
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
        // Registered before the common buttons, so a custom button is the fallback default
        // whenever there is one.
        AddButton(button, result);
    }
    // The order of this table is the order on screen, whatever the order of the flags in the set.
    static const struct {
        TCommonButton button;
        const char *caption;
    } commons[] = {{tcbOk, "OK"},         {tcbYes, "&Yes"},      {tcbNo, "&No"},
                   {tcbRetry, "&Retry"},  {tcbCancel, "Cancel"}, {tcbClose, "&Close"}};
    // A box with no buttons at all would leave nothing to press, so it gets OK.
    TCommonButtons buttons = box.FButtons;
    if (buttons == 0 && box.FCustomButtons.isEmpty())
        buttons = tcbOk;
    for (const auto &c : commons) {
        if (!(buttons & c.button))
            continue;
        auto *b = new QPushButton(QString::fromLatin1(c.caption), bottom);
        buttonRow->addWidget(b);
        AddButton(b, CommonButtonResult(c.button));
    }
    int row = 0;
    // The toggle exists exactly when the details label does, and SetExpanded relies on that.
    if (fDetailsLabel) {
        fDetailsButton = new QToolButton(bottom);
        fDetailsButton->setObjectName(QStringLiteral("detailsButton"));
        fDetailsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        fDetailsButton->setAutoRaise(true);
        fDetailsButton->setCheckable(true);
        connect(fDetailsButton, &QToolButton::toggled, this, &TTaskDialog::SetExpanded);
        grid->addWidget(fDetailsButton, row, 0, Qt::AlignLeft);
    }
    grid->addLayout(buttonRow, row, 1);
    grid->setColumnStretch(1, 1);
    if (!box.FVerificationText.isEmpty()) {
        fVerification = new QCheckBox(box.FVerificationText, bottom);
        fVerification->setObjectName(QStringLiteral("verification"));
        fVerification->setChecked(box.FVerificationChecked);
        // Below the buttons and across both columns, so a long text does not widen the details
        // column.
        grid->addWidget(fVerification, ++row, 0, 1, 2, Qt::AlignLeft);
    }
    root->addWidget(bottom);

    const QIcon footerIcon = !box.FCustomFooterIcon.isNull() ? box.FCustomFooterIcon : StandardIcon(box.FFooterIcon);
    const bool footerDetails = fDetailsLabel && box.FDetailsPosition == dpFooter;
    // Details placed in the footer are enough to bring it up, even without a footer text.
    if (!box.FFooterText.isEmpty() || footerDetails) {
        auto *line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        root->addWidget(line);
        auto *footer = new QVBoxLayout;
        footer->setContentsMargins(12, 8, 12, 10);
        if (!box.FFooterText.isEmpty()) {
            auto *footRow = new QHBoxLayout;
            if (!footerIcon.isNull()) {
                auto *iconLabel = new QLabel(this);
                iconLabel->setObjectName(QStringLiteral("footerIcon"));
                iconLabel->setPixmap(IconPixmap(footerIcon, 16, this));
                footRow->addWidget(iconLabel, 0, Qt::AlignTop);
            }
            fFooterLabel = MakeLabel(box.FFooterText);
            fFooterLabel->setObjectName(QStringLiteral("footer"));
            footRow->addWidget(fFooterLabel, 1);
            footer->addLayout(footRow);
        }
        if (footerDetails)
            footer->addWidget(fDetailsLabel);
        root->addLayout(footer);
    }

    // The default: a custom button marked so, else the chosen common button, else the first.
    int defResult = CommonButtonResult(box.FDefButton);
    for (const TTaskDialogButtonRec &rec : box.FCustomButtons) {
        if (rec.Default) {
            defResult = rec.ModalResult;
            break;
        }
    }
    // Null when the wanted button is not in this dialog; the first registered button then takes
    // its place.
    QAbstractButton *def = ButtonFor(defResult);
    if (!def && !fButtons.isEmpty())
        def = fButtons.first().first;
    // Command links are push buttons too, so they take part. Setting false on the rest leaves a
    // single default for Enter.
    for (auto &[button, result] : fButtons) {
        if (auto *push = qobject_cast<QPushButton *>(button))
            push->setDefault(button == def);
    }
    if (def)
        def->setFocus(Qt::OtherFocusReason);

    if (fDetailsButton) {
        // setChecked emits toggled only on a change, so a collapsed start would send nothing. The
        // direct call below makes sure that the caption, arrow and visibility are set in either
        // case.
        fDetailsButton->setChecked(box.FDetailsExpanded);
        SetExpanded(box.FDetailsExpanded);
    }
}

// The result is captured by value, as the click comes long after this call has returned.
void TTaskDialog::AddButton(QAbstractButton *button, int result)
{
    fButtons.append({button, result});
    connect(button, &QAbstractButton::clicked, this, [this, result] { done(result); });
}

// If two buttons share a result, the one registered first is returned.
QAbstractButton *TTaskDialog::ButtonFor(int result) const
{
    for (const auto &[button, r] : fButtons)
        if (r == result)
            return button;
    return nullptr;
}

// Without a check box the initial setting is handed back, so the caller can read the answer either
// way.
bool TTaskDialog::VerificationChecked() const
{
    return fVerification ? fVerification->isChecked() : fBox.FVerificationChecked;
}

// A caption from the box stays the same in both states; only the built-in texts switch. The size
// is adjusted last, when the label's visibility is settled.
void TTaskDialog::SetExpanded(bool expanded)
{
    if (!fDetailsLabel)
        return;
    fDetailsLabel->setVisible(expanded);
    const QString caption = !fBox.FDetailsCaption.isEmpty() ? fBox.FDetailsCaption
                            : expanded                      ? QStringLiteral("Hide details")
                                                            : QStringLiteral("See details");
    fDetailsButton->setText(caption);
    fDetailsButton->setArrowType(expanded ? Qt::UpArrow : Qt::DownArrow);
    adjustSize();
}

void TTaskDialog::LinkActivated(const QString &address)
{
    // The dialog stays open; the caller's handler decides, else the desktop opens the address.
    if (fBox.FLinkHandler)
        fBox.FLinkHandler(address);
    else
        ShellOpen(address);
}

// Escape and closing the window both end up here. The result is mrCancel, the code a caller of the
// message box expects, rather than QDialog's own.
void TTaskDialog::reject()
{
    if (fBox.AllowsCancellation())
        done(mrCancel);
}

void TTaskDialog::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open when the system asks it to close by some way other
    // than the title bar button.
    if (!fBox.AllowsCancellation()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TTaskDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && !fBox.AllowsCancellation()) {
        // Accepted so that the key counts as handled and does not travel on to a parent widget.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace qg
