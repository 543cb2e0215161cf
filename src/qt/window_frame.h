#pragma once
// The frame a window manager puts around a top-level window (title bar and
// borders), read from the window manager's _NET_FRAME_EXTENTS on X11. Its size
// is known only once the window manager has looked at the window, so the
// window asks for it before it is first mapped and can take the outer size it
// wants from the start, without resizing itself in sight of the operator.

#include <QMargins>

#include <functional>
#include <optional>

class QWidget;

namespace quorvex::qt {

// Whether this platform reports window frames at all (X11).
bool framesAreReported();

// Asks the window manager, before `window` is mapped, which frame it will
// give it (_NET_REQUEST_FRAME_EXTENTS), and waits for the answer for at most
// `deadlineMs` on a monotonic clock. nullopt outside X11, without a window
// manager that answers such requests, or when no answer came in time.
std::optional<QMargins> requestFrameExtents(QWidget *window, int deadlineMs);

// The frame the window manager has given `window`, once it has framed it;
// nullopt before, and outside X11.
std::optional<QMargins> currentFrameExtents(QWidget *window);

// Calls `onFrame` once, from the event loop, when the window manager sets the
// frame of `window` (a property change the X server announces: nothing polls,
// so a desktop without a window manager costs no processor time). Nothing
// happens outside X11. The watch ends with the call or with the window.
void whenFramed(QWidget *window, std::function<void(const QMargins &)> onFrame);

} // namespace quorvex::qt
