#pragma once
// The X desktop as a user's tools read it: the X server's own answers
// (xprop, xwininfo), input through the X server (xdotool) and the screen
// reader's view (AT-SPI). Every tool runs while the test's event loop keeps
// turning, so the window under test answers meanwhile; every run has a deadline.

#include <QByteArray>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace desktop {

struct ToolRun {
    bool finished = false; // within the deadline
    int exitCode = -1;
    QByteArray output; // standard output
    QByteArray errors;
};

ToolRun runTool(const QString &program, const QStringList &arguments, int deadlineMs = 30000);

// _NET_FRAME_EXTENTS of an X window as left, top, right, bottom; nullopt while unset.
std::optional<QMargins> frameExtents(WId window);
// Where the X server has an X window, in root coordinates; nullopt when it is not viewable.
std::optional<QRect> viewableGeometry(WId window);
QSize screenSize();
// Whether the window carries an icon for the title bar and task bar (_NET_WM_ICON).
bool hasIcon(WId window);

// Input as a user gives it, through the X server: a key (an X key name:
// "Tab", "shift+Tab", "Return", "KP_Enter", "ctrl+v") to the focused window,
// a mouse click at a place on the screen.
bool pressKey(const QString &key);
bool clickAt(QPoint global, int button = 1);

// The screen reader's view of this process: one line per accessible object,
// ROLE\tNAME\tDESCRIPTION\tLABELLED BY, depth as leading spaces (see atspi_tree.py).
QStringList accessibleTree();

} // namespace desktop
