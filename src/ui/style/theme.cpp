/*
 * Supplies the program's icons and its light and dark colours. An icon comes from the desktop's
 * icon theme or is drawn here: drawnIcon scales a painter for several sizes, and draw combines the
 * small shape helpers by icon name. For colours, decide turns the user's option or the desktop's
 * preference into a ThemeKind, and apply installs the style, then the palette for that kind, then
 * restyles widgets that have style sheets. DesktopStyleWatcher listens to the same portal setting
 * that desktopPreference reads, but it just emits changed; the receiver has to decide and apply
 * again.
 */
#include "ui/style/theme.h"

#include "ui/style/themestyle.h"

#include <QApplication>
#include <QWidget>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qg {

namespace {

const QColor kBlue(0x2F, 0x6F, 0xB3);
const QColor kGreen(0x3A, 0x9A, 0x3A);
const QColor kRed(0xC8, 0x37, 0x2D);
const QColor kOrange(0xE6, 0x9A, 0x1C);
const QColor kGrey(0x5A, 0x62, 0x70);
const QColor kPaper(0xFA, 0xFA, 0xFA);

// Every drawing works on a 32 x 32 grid; the painter is scaled to the pixmap size.
void person(QPainter &p, qreal x, qreal y, qreal s, const QColor &c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(x + s * 0.30, y, s * 0.40, s * 0.40));
    QPainterPath body;
    body.moveTo(x, y + s);
    // The curve rises three quarters of the way to its control points, so the shoulders peak near
    // y + 0.66 s. The head ends at y + 0.40 s, which for s = 24 leaves a gap of about 6 units.
    body.cubicTo(x, y + s * 0.55, x + s, y + s * 0.55, x + s, y + s);
    body.closeSubpath();
    p.drawPath(body);
}

void page(QPainter &p, const QRectF &r, const QColor &line) {
    QPainterPath path;
    // The fold depends on the width alone, so the cut corner stays at 45 degrees on tall pages; a
    // page 20 wide gets a fold of 6.
    const qreal fold = r.width() * 0.3;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(line, 1.6));
    p.setBrush(kPaper);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void badge(QPainter &p, const QString &kind, const QColor &c) {
    // The badge has a fixed place with its centre at 24, 24, and the strokes are offsets from
    // there. It paints over what is below it, so the main shape has to be drawn first. An unknown
    // kind leaves a plain disc.
    const QRectF r(17, 17, 14, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r);
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
    const QPointF m = r.center();
    if (kind == QLatin1String("plus")) {
        p.drawLine(m + QPointF(-4, 0), m + QPointF(4, 0));
        p.drawLine(m + QPointF(0, -4), m + QPointF(0, 4));
    } else if (kind == QLatin1String("minus")) {
        p.drawLine(m + QPointF(-4, 0), m + QPointF(4, 0));
    } else if (kind == QLatin1String("cross")) {
        p.drawLine(m + QPointF(-3.2, -3.2), m + QPointF(3.2, 3.2));
        p.drawLine(m + QPointF(-3.2, 3.2), m + QPointF(3.2, -3.2));
    } else if (kind == QLatin1String("pen")) {
        p.drawLine(m + QPointF(-3.5, 3.5), m + QPointF(3.5, -3.5));
    } else if (kind == QLatin1String("up")) {
        p.drawLine(m + QPointF(0, 4), m + QPointF(0, -4));
        p.drawLine(m + QPointF(-3.5, -0.5), m + QPointF(0, -4));
        p.drawLine(m + QPointF(3.5, -0.5), m + QPointF(0, -4));
    } else if (kind == QLatin1String("down")) {
        p.drawLine(m + QPointF(0, -4), m + QPointF(0, 4));
        p.drawLine(m + QPointF(-3.5, 0.5), m + QPointF(0, 4));
        p.drawLine(m + QPointF(3.5, 0.5), m + QPointF(0, 4));
    } else if (kind == QLatin1String("copy")) {
        p.setPen(QPen(Qt::white, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(m.x() - 4, m.y() - 4, 5.5, 6));
        p.drawRect(QRectF(m.x() - 1.5, m.y() - 1.5, 5.5, 6));
    }
}

void globe(QPainter &p, const QRectF &r, const QColor &c) {
    p.setPen(QPen(c, 1.8));
    p.setBrush(QColor(0xDD, 0xEB, 0xF8));
    p.drawEllipse(r);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(r.center().x() - r.width() * 0.22, r.top(), r.width() * 0.44, r.height()));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
}

void key(QPainter &p, qreal x, qreal y, qreal s, const QColor &c) {
    p.setPen(QPen(c, s * 0.14, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(x, y, s * 0.42, s * 0.42));
    // The ring has radius 0.21 s around 0.21 s, so its edge on the diagonal lies at 0.21 + 0.21 *
    // 0.707, about 0.36, and the shaft starts right there. The two teeth leave the shaft at 0.78
    // and 0.64, at a right angle to it.
    const QPointF a(x + s * 0.36, y + s * 0.36), b(x + s, y + s);
    p.drawLine(a, b);
    p.drawLine(QPointF(x + s * 0.78, y + s * 0.78), QPointF(x + s * 0.92, y + s * 0.64));
    p.drawLine(QPointF(x + s * 0.64, y + s * 0.64), QPointF(x + s * 0.76, y + s * 0.52));
}

void lock(QPainter &p, const QRectF &r, const QColor &c) {
    p.setPen(QPen(c, 2.2));
    p.setBrush(Qt::NoBrush);
    // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock, so 0 to 180 * 16
    // is the upper half. The arc ends at 0.35 of the height, just above the body at 0.38, and the
    // pen's width closes that gap.
    p.drawArc(QRectF(r.left() + r.width() * 0.2, r.top(), r.width() * 0.6, r.height() * 0.7), 0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.38, r.width(), r.height() * 0.62), 2, 2);
}

void eye(QPainter &p, const QColor &c, bool crossed) {
    QPainterPath eye;
    // Each lid goes half way to its control point: with ends at y = 16 and controls at 4 and 28,
    // the lids reach 10 and 22. The pupil spans 11.5 to 20.5 and fits between them.
    eye.moveTo(3, 16);
    eye.quadTo(16, 4, 29, 16);
    eye.quadTo(16, 28, 3, 16);
    p.setPen(QPen(c, 2));
    p.setBrush(kPaper);
    p.drawPath(eye);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(16, 16), 4.5, 4.5);
    if (crossed) {
        p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 27), QPointF(27, 5));
    }
}

void magnifier(QPainter &p, const QColor &c) {
    p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(QColor(0xDD, 0xEB, 0xF8));
    p.drawEllipse(QRectF(4, 4, 16, 16));
    p.drawLine(QPointF(18, 18), QPointF(28, 28));
}

void arrow(QPainter &p, bool up, const QColor &c) {
    // The downward arrow is the upward one with each y replaced by 32 - y: 4 becomes 28, 17
    // becomes 15. A change to one shape needs the mirrored change in the other.
    QPainterPath a;
    if (up) {
        a.moveTo(16, 4);
        a.lineTo(28, 17);
        a.lineTo(21, 17);
        a.lineTo(21, 28);
        a.lineTo(11, 28);
        a.lineTo(11, 17);
        a.lineTo(4, 17);
    } else {
        a.moveTo(16, 28);
        a.lineTo(28, 15);
        a.lineTo(21, 15);
        a.lineTo(21, 4);
        a.lineTo(11, 4);
        a.lineTo(11, 15);
        a.lineTo(4, 15);
    }
    a.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(a);
}

void rows(QPainter &p, bool expanded) {
    p.setPen(QPen(kGrey, 1.6));
    p.setBrush(kPaper);
    for (int i = 0; i < 3; ++i) {
        const qreal y = 4 + i * 9;
        p.drawRect(QRectF(4, y, 6, 6));
        p.drawLine(QPointF(5.5, y + 3), QPointF(8.5, y + 3));
        // A collapsed row gets this upright stroke as well, which turns the minus in the box into
        // a plus.
        if (!expanded)
            p.drawLine(QPointF(7, y + 1.5), QPointF(7, y + 4.5));
        p.drawLine(QPointF(13, y + 3), QPointF(28, y + 3));
    }
}

// Picks the drawing by exact, case-sensitive name. Later shapes cover earlier ones, so the order
// of calls in a branch matters. The helpers leave their pen and brush behind, so a branch that
// draws on its own must set what it needs.
void draw(QPainter &p, const QString &n) {
    auto is = [&](const char *s) { return n == QLatin1String(s); };
    if (is("user")) {
        person(p, 4, 3, 24, kBlue);
    } else if (is("user-id-disabled")) {
        person(p, 4, 3, 24, QColor(0x9A, 0x9A, 0x9A));
        badge(p, QStringLiteral("minus"), kRed);
    } else if (is("list-add-user")) {
        person(p, 1, 2, 24, kBlue);
        badge(p, QStringLiteral("plus"), kGreen);
    } else if (is("user-edit")) {
        person(p, 1, 2, 24, kBlue);
        badge(p, QStringLiteral("pen"), kOrange);
    } else if (is("user-clone")) {
        person(p, 8, 1, 20, QColor(0x8F, 0xB4, 0xDC));
        person(p, 1, 6, 22, kBlue);
    } else if (is("list-remove-user")) {
        person(p, 1, 2, 24, kBlue);
        badge(p, QStringLiteral("cross"), kRed);
    } else if (is("edit-copy")) {
        page(p, QRectF(4, 3, 15, 19), kGrey);
        page(p, QRectF(12, 10, 15, 19), kBlue);
    } else if (is("edit-select-all")) {
        p.setPen(QPen(kBlue, 2, Qt::DashLine));
        p.setBrush(QColor(0xDD, 0xEB, 0xF8));
        p.drawRect(QRectF(4, 4, 24, 24));
    } else if (is("system-search")) {
        magnifier(p, kBlue);
    } else if (is("view-all-users")) {
        person(p, 12, 3, 18, QColor(0x8F, 0xB4, 0xDC));
        person(p, 2, 8, 20, kBlue);
    } else if (is("view-enabled-users")) {
        person(p, 1, 2, 24, kBlue);
        badge(p, QStringLiteral("plus"), kGreen);
        p.setPen(Qt::NoPen);
    } else if (is("view-disabled-users")) {
        person(p, 1, 2, 24, QColor(0x9A, 0x9A, 0x9A));
        badge(p, QStringLiteral("minus"), kRed);
    } else if (is("view-hide-passwords")) {
        eye(p, kGrey, true);
    } else if (is("view-statusbar")) {
        p.setPen(QPen(kGrey, 1.8));
        p.setBrush(kPaper);
        p.drawRect(QRectF(3, 5, 26, 22));
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRect(QRectF(4, 21, 25, 5));
    } else if (is("preferences-system")) {
        p.setPen(QPen(kGrey, 4, Qt::SolidLine, Qt::FlatCap));
        // Without save and restore the rotations would add up from tooth to tooth. The teeth start
        // 9 units off the centre, and the ring drawn afterwards, radius 8 with a pen of 3, reaches
        // 9.5 and covers their inner ends.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(16, 16);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, 9), QPointF(0, 13));
            p.restore();
        }
        p.setPen(QPen(kGrey, 3));
        p.setBrush(kPaper);
        p.drawEllipse(QPointF(16, 16), 8, 8);
    } else if (is("htpasswd-create")) {
        page(p, QRectF(5, 3, 19, 25), kGrey);
        key(p, 12, 12, 18, kOrange);
    } else if (is("htpasswd-check")) {
        page(p, QRectF(3, 3, 19, 25), kGrey);
        key(p, 10, 12, 18, kOrange);
        p.setPen(QPen(kGreen, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(18, 22), QPointF(22, 27), QPointF(29, 16)}));
    } else if (is("htpasswd-upload")) {
        globe(p, QRectF(2, 8, 22, 22), kBlue);
        badge(p, QStringLiteral("up"), kGreen);
    } else if (is("site-add")) {
        globe(p, QRectF(2, 2, 24, 24), kBlue);
        badge(p, QStringLiteral("plus"), kGreen);
    } else if (is("site-edit")) {
        globe(p, QRectF(2, 2, 24, 24), kBlue);
        badge(p, QStringLiteral("pen"), kOrange);
    } else if (is("site-delete")) {
        globe(p, QRectF(2, 2, 24, 24), kBlue);
        badge(p, QStringLiteral("cross"), kRed);
    } else if (is("go-up")) {
        arrow(p, true, kBlue);
    } else if (is("go-down")) {
        arrow(p, false, kBlue);
    } else if (is("view-list-tree-collapse")) {
        rows(p, false);
    } else if (is("view-list-tree-expand")) {
        rows(p, true);
    } else if (is("document-new")) {
        page(p, QRectF(6, 3, 20, 26), kGrey);
    } else if (is("document-open")) {
        p.setPen(QPen(QColor(0xB0, 0x7A, 0x10), 1.6));
        p.setBrush(QColor(0xF3, 0xC4, 0x5A));
        p.drawRect(QRectF(3, 7, 26, 20));
        p.setBrush(QColor(0xF8, 0xD9, 0x8A));
        p.drawRect(QRectF(3, 12, 26, 15));
    } else if (is("document-save") || is("document-save-as")) {
        p.setPen(QPen(kBlue.darker(130), 1.6));
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
        p.setBrush(kPaper);
        p.drawRect(QRectF(9, 4, 14, 9));
        p.drawRect(QRectF(8, 18, 16, 10));
        if (is("document-save-as"))
            badge(p, QStringLiteral("pen"), kOrange);
    } else if (is("document-print")) {
        p.setPen(QPen(kGrey, 1.6));
        p.setBrush(kPaper);
        p.drawRect(QRectF(9, 3, 14, 10));
        p.setBrush(QColor(0xB8, 0xBE, 0xC8));
        p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
        p.setBrush(kPaper);
        p.drawRect(QRectF(9, 19, 14, 10));
    } else if (is("password-set")) {
        page(p, QRectF(4, 3, 18, 24), kGrey);
        lock(p, QRectF(15, 13, 14, 16), kOrange);
    } else if (is("password-remove")) {
        page(p, QRectF(4, 3, 18, 24), kGrey);
        badge(p, QStringLiteral("cross"), kRed);
    } else if (is("document-export")) {
        page(p, QRectF(4, 3, 20, 26), kGrey);
        badge(p, QStringLiteral("up"), kGreen);
    } else if (is("document-import")) {
        page(p, QRectF(4, 3, 20, 26), kGrey);
        badge(p, QStringLiteral("down"), kBlue);
    } else if (is("help-contents") || is("help-about")) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(3, 3, 26, 26));
        QFont f;
        // The size is in grid units, since the painter is already scaled: 20 becomes 10 pixels on
        // the 16 pixel pixmap.
        f.setPixelSize(20);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, is("help-about") ? QStringLiteral("i") : QStringLiteral("?"));
    } else if (is("internet-web-browser")) {
        globe(p, QRectF(3, 3, 26, 26), kBlue);
    } else if (is("system-software-update")) {
        globe(p, QRectF(2, 2, 24, 24), kBlue);
        badge(p, QStringLiteral("down"), kGreen);
    } else if (is("application-exit")) {
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawRoundedRect(QRectF(4, 4, 24, 24), 4, 4);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(11, 21), QPointF(21, 11));
    } else if (is("application-menu")) {
        p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
        for (int y : {9, 16, 23})
            p.drawLine(QPointF(7, y), QPointF(25, y));
    } else if (is("quillgate")) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        key(p, 6, 6, 20, Qt::white);
    } else {
        // An unknown name gives the same blank page as document-new, not an empty icon.
        page(p, QRectF(6, 3, 20, 26), kGrey);
    }
}

} // namespace

// Draws the icon on first use and keeps it under its name, which is enough as a key because the
// drawings do not depend on the ThemeKind. It makes pixmaps, so it needs the application object
// and the GUI thread; the cache has no lock.
QIcon Theme::drawnIcon(const QString &name) {
    // Never destroyed: pixmaps must not outlive the application object at exit.
    static auto *cache = new QHash<QString, QIcon>;
    auto it = cache->constFind(name);
    if (it != cache->constEnd())
        return *it;
    QIcon icon;
    for (int size : {16, 20, 24, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // 32.0 forces a floating-point division: 16 / 32 in integers would be 0 and 48 / 32 would
        // be 1. The factors wanted are 0.5 and 1.5.
        p.scale(size / 32.0, size / 32.0);
        draw(p, name);
        p.end();
        icon.addPixmap(pm);
    }
    cache->insert(name, icon);
    return icon;
}

QIcon Theme::icon(const QString &name) {
    // The list's own images and our custom commands have no freedesktop counterpart.
    static const QStringList ours = {QStringLiteral("user"),
                                     QStringLiteral("user-id-disabled"),
                                     QStringLiteral("user-edit"),
                                     QStringLiteral("user-clone"),
                                     QStringLiteral("htpasswd-create"),
                                     QStringLiteral("htpasswd-upload"),
                                     QStringLiteral("htpasswd-check"),
                                     QStringLiteral("site-add"),
                                     QStringLiteral("site-edit"),
                                     QStringLiteral("site-delete"),
                                     QStringLiteral("view-all-users"),
                                     QStringLiteral("view-enabled-users"),
                                     QStringLiteral("view-disabled-users"),
                                     QStringLiteral("view-hide-passwords"),
                                     QStringLiteral("view-statusbar"),
                                     QStringLiteral("password-set"),
                                     QStringLiteral("password-remove"),
                                     QStringLiteral("application-menu"),
                                     QStringLiteral("quillgate")};
    // The program's own names skip the desktop theme, so a theme that happens to have a "user"
    // icon cannot replace ours. For other names the drawing steps in when the theme lacks the
    // icon. Theme icons stay out of the cache, so a later call can follow a changed icon theme.
    if (!ours.contains(name) && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return drawnIcon(name);
}

namespace {

// Shared by portalColorScheme and the watcher, which must name the same service, path and
// interface. kAppearance and kColorScheme are the arguments of Read and also what settingChanged
// compares with.
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// 1 prefer dark, 2 prefer light, 0 no preference; -1 when no portal answers.
int portalColorScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // interface() can be null without a connection, so it is tested before use. Asking for the
    // service first also avoids a call that could make the bus start a portal that is not running.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kPortalService))
        return -1;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings,
                                                       QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    // A short wait: the start must not hang on a portal that does not answer.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    // A timeout comes back as an error message, not a reply. The test for arguments must precede
    // constFirst, which needs a non-empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    QVariant v = reply.arguments().constFirst();
    // Read wraps the value in a variant inside a variant.
    while (v.canConvert<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    // A value that is no number gives -1. Other numbers pass through as they are;
    // desktopPreference acts on 1 and 2 and treats the rest as no preference.
    const int scheme = v.toInt(&ok);
    return ok ? scheme : -1;
}

} // namespace

// Asks three sources in turn: the portal, GTK_THEME and the brightness of the standard palette. A
// portal answer of 1 or 2 settles it; 0 and -1 both move on. The Read call may hold the caller for
// up to half a second.
ThemeKind Theme::desktopPreference(const QPalette &standard) {
    const int scheme = portalColorScheme();
    if (scheme == 1)
        return ThemeKind::Dark;
    if (scheme == 2)
        return ThemeKind::Light;
    // GTK_THEME has the form name:variant, as in Adwaita:dark. Only the dark variant decides here;
    // an unset variable gives an empty array and, like a plain name, falls through to the palette.
    const QByteArray gtk = qgetenv("GTK_THEME");
    if (gtk.endsWith(":dark"))
        return ThemeKind::Dark;
    // lightness() runs from 0 to 255, so 128 splits it in the middle: a window of #202020 has 32
    // and counts as dark, #F0F0F0 has 240 and counts as light.
    return standard.color(QPalette::Window).lightness() < 128 ? ThemeKind::Dark : ThemeKind::Light;
}

// The option is numbered the other way round from the portal: here 1 is light and 2 is dark, while
// the portal's 1 is dark and 2 is light. Any other option, 0 included, follows the desktop.
ThemeKind Theme::decide(int themeOption, const QPalette &standard) {
    if (themeOption == 1)
        return ThemeKind::Light;
    if (themeOption == 2)
        return ThemeKind::Dark;
    return desktopPreference(standard);
}

ThemeColors Theme::colors(ThemeKind kind) {
    // The values are matched to ThemeColors by position and all are QColor, so two swapped entries
    // would compile and just show the wrong colours.
    if (kind == ThemeKind::Light)
        return {QColor(0x76, 0x76, 0x76), QColor(0x2F, 0x6F, 0xB3), QColor(0x50, 0x50, 0x50),
                QColor(0x00, 0x66, 0xCC), QColor(0x6D, 0x6D, 0x6D), QColor(0xC9, 0xE0, 0xF7)};
    // Small white text is drawn anti-aliased, its brightest pixels near #F0F0F0 rather than pure
    // white: the selection is dark enough for those to keep 4.5:1 (white on #757575 did not).
    return {QColor(0xA8, 0xA8, 0xA8), QColor(0x66, 0xAA, 0xEE), QColor(0xC0, 0xC0, 0xC0),
            QColor(0x66, 0xAA, 0xEE), QColor(0x9A, 0x9A, 0x9A), QColor(0x68, 0x68, 0x68)};
}

// Uses the same limit as desktopPreference; keep the two alike. The dark palette built below has a
// window of lightness 32 and so comes back as Dark.
ThemeKind Theme::kindOf(const QPalette &palette) {
    return palette.color(QPalette::Window).lightness() < 128 ? ThemeKind::Dark : ThemeKind::Light;
}

QPalette Theme::palette(ThemeKind kind, const QPalette &standard) {
    const ThemeColors c = colors(kind);
    if (kind == ThemeKind::Light) {
        // Highlight and its text are changed for the Active group alone, so the Inactive and
        // Disabled groups keep the standard selection colours.
        QPalette p = standard;
        // The list's focused selection: a pale blue under the normal text colour.
        p.setColor(QPalette::Active, QPalette::Highlight, c.selection);
        p.setColor(QPalette::Active, QPalette::HighlightedText, standard.color(QPalette::Text));
        // Hints in empty boxes are text to read too.
        p.setColor(QPalette::PlaceholderText, c.mutedText);
        return p;
    }
    // Built over the standard palette so that every group and role is set, none left over from
    // whatever palette the application had before.
    QPalette p = standard;
    const QColor window(0x20, 0x20, 0x20), text(Qt::white), panel(0x43, 0x43, 0x43);
    // setColor without a group sets Active, Inactive and Disabled together. The Disabled overrides
    // at the end have to come after these lines, or they would be overwritten.
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, window);
    p.setColor(QPalette::AlternateBase, QColor(0x2B, 0x2B, 0x2B));
    p.setColor(QPalette::ToolTipBase, panel);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, panel);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, c.selection);
    p.setColor(QPalette::HighlightedText, text);
    p.setColor(QPalette::Link, c.link);
    p.setColor(QPalette::LinkVisited, QColor(0xB0, 0x90, 0xF0));
    p.setColor(QPalette::Dark, QColor(0x10, 0x10, 0x10));
    p.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
    p.setColor(QPalette::Mid, c.selection);
    p.setColor(QPalette::Midlight, QColor(0x55, 0x55, 0x55));
    p.setColor(QPalette::Light, QColor(0x55, 0x55, 0x55));
    p.setColor(QPalette::PlaceholderText, QColor(0xA0, 0xA0, 0xA0));
    // Disabled texts are dimmer than enabled ones, never brighter.
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(0x33, 0x33, 0x33));
    return p;
}

void Theme::apply(ThemeKind kind) {
    // An already installed ThemeStyle is kept, so repeated calls do not replace it; QApplication
    // takes ownership of a new one. The style comes first because the palette is built from its
    // standard palette.
    if (!qobject_cast<ThemeStyle *>(QApplication::style()))
        QApplication::setStyle(new ThemeStyle);
    // The base is the style's standard palette and not the application's present one, so a switch
    // from dark to light does not start from the colours set last time.
    const QPalette pal = palette(kind, QApplication::style()->standardPalette());
    QApplication::setPalette(pal);
    // A style sheet resolves its colours when it polishes a widget; polish again with the new ones.
    const QWidgetList widgets = QApplication::allWidgets();
    // This has to follow setPalette, or the sheets would resolve against the old colours.
    for (QWidget *w : widgets)
        if (!w->styleSheet().isEmpty())
            w->setStyleSheet(w->styleSheet());
}

DesktopStyleWatcher::DesktopStyleWatcher(QObject *parent) : QObject(parent) {
    // Without a session bus nothing is connected and the object stays silent. The slot is named as
    // text, so a change to settingChanged's parameters must be repeated in that string, or the
    // connection fails at run time.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
}

void DesktopStyleWatcher::settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &) {
    // The signal reports other settings too, so those are filtered out. The new value is not
    // passed on: a receiver has to ask desktopPreference again, which keeps the order of sources
    // in one place.
    if (nameSpace == kAppearance && key == kColorScheme)
        emit changed();
}

} // namespace qg
