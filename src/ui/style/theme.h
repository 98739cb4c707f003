#pragma once
// Look of the main window: light and dark palettes and the command icons. Icons come from the
// desktop's icon theme when it has them, else from our own drawings, so every command has one.
#include <QIcon>
#include <QObject>
#include <QPalette>
#include <QString>

class QDBusVariant;

namespace qg {

enum class ThemeKind { Light, Dark };

// Colours of a theme that the palette has no role for. Each text colour keeps 4.5:1 against
// the background it is drawn on, each outline 3:1 against the window and the boxes' fill.
struct ThemeColors {
    QColor outline;      // edit boxes, check boxes, buttons
    QColor focusOutline; // the same with the keyboard focus
    QColor caption;      // the command bar's group captions
    QColor link;         // the clickable e-mail column
    QColor mutedText;    // disabled or expired users in the list
    QColor selection;    // the list's focused selection, hover of headers and tabs (dark)
};

struct Theme {
    // The palette the window uses for a theme; the light one is the style's own.
    static QPalette palette(ThemeKind kind, const QPalette &standard);
    // Dark when the desktop asks for it: the portal's org.freedesktop.appearance color-scheme
    // when a session bus answers, else GTK_THEME ending in ":dark" or a dark standard palette.
    static ThemeKind desktopPreference(const QPalette &standard);
    // The Theme option (0 Automatic, 1 Light, 2 Dark) as a colour set.
    static ThemeKind decide(int themeOption, const QPalette &standard);
    static ThemeColors colors(ThemeKind kind);
    // The set a palette belongs to, told by its window colour.
    static ThemeKind kindOf(const QPalette &palette);

    // Gives the whole application a colour set: its palette, the style that draws control
    // outlines from it, and a fresh polish of every widget that carries a style sheet. The
    // start and a later switch take this one path, so a switch leaves no old colour behind.
    static void apply(ThemeKind kind);

    // A command or list icon by its freedesktop name; "user" and "user-id-disabled" are the list's.
    static QIcon icon(const QString &name);
    // Our own drawing of an icon, used when the desktop theme has none.
    static QIcon drawnIcon(const QString &name);
};

// Tells when the desktop's light or dark preference changes (the portal's SettingChanged).
class DesktopStyleWatcher : public QObject {
    Q_OBJECT
public:
    explicit DesktopStyleWatcher(QObject *parent = nullptr);

signals:
    void changed();

private slots:
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);
};

} // namespace qg
