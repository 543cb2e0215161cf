#include "qt/window_frame.h"

#include <QAbstractNativeEventFilter>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QWidget>

#ifdef QUORVEX_X11_FRAME
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace quorvex::qt {

#ifdef QUORVEX_X11_FRAME

namespace {

// Null whenever Qt runs on another platform plugin, even in a build with X11 support. The
// connection stays Qt's and must not be closed here.
xcb_connection_t *x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE means that the
// request failed, not that the atom is missing.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // xcb hands over replies from malloc, so each one is freed here; a null reply is harmless to
    // free.
    std::free(reply);
    return result;
}

// The geometry reply also names the root of the window's own screen, which is the right one on a
// display with several screens.
xcb_window_t rootOf(xcb_connection_t *c, xcb_window_t window)
{
    xcb_get_geometry_reply_t *reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return root;
}

// Whether the window manager lists `wanted` among the hints it supports.
bool supportedByWindowManager(xcb_connection_t *c, xcb_window_t root, xcb_atom_t wanted)
{
    const xcb_atom_t supported = atom(c, "_NET_SUPPORTED");
    // The length counts 32-bit units, so at most 4096 atoms are read.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        // The value length is in bytes: 40 bytes make 10 atoms.
        const int n = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < n && !found; ++i)
            found = atoms[i] == wanted;
    }
    std::free(reply);
    return found;
}

// Gives nullopt unless the property holds exactly four 32-bit cardinals. A property not set yet
// comes back with format 0 and so fails the same test.
std::optional<QMargins> readExtents(xcb_connection_t *c, xcb_window_t window, xcb_atom_t extents)
{
    xcb_get_property_reply_t *reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QMargins> result;
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_CARDINAL && xcb_get_property_value_length(reply) == 16) {
        // left, right, top, bottom
        const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(reply));
        // QMargins takes left, top, right, bottom, so the middle two change places: 1, 2, 30, 4
        // becomes left 1, top 30, right 2, bottom 4.
        result = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    std::free(reply);
    return result;
}

} // namespace

bool framesAreReported() { return x11Connection() != nullptr; }

std::optional<QMargins> requestFrameExtents(QWidget *window, int deadlineMs)
{
    xcb_connection_t *c = x11Connection();
    if (!c)
        return std::nullopt;
    // winId() creates the native window if there is none yet, so the request has an id to name
    // before anything is mapped.
    const auto id = xcb_window_t(window->winId());
    const xcb_window_t root = rootOf(c, id);
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    if (root == XCB_WINDOW_NONE || request == XCB_ATOM_NONE || !supportedByWindowManager(c, root, request))
        return std::nullopt;
    // A frame already reported needs no new request.
    if (std::optional<QMargins> known = readExtents(c, id, extents))
        return known;

    // Zeroed as a whole, so the data fields left unset do not carry stray stack bytes to the
    // server.
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);

    // The window manager answers by setting the property on the window, as a
    // rule within a round trip or two. Each reading is a round trip to the
    // server itself, so this waits on the server rather than spinning idle.
    const QDeadlineTimer deadline(deadlineMs);
    // The property is read at least once, even with a deadline of 0. No Qt events run meanwhile,
    // so the deadline bounds how long the UI stands still; -1 would mean no limit to
    // QDeadlineTimer.
    do {
        if (std::optional<QMargins> answered = readExtents(c, id, extents))
            return answered;
    } while (!deadline.hasExpired());
    return std::nullopt;
}

// A single reading that does not wait for the window manager.
std::optional<QMargins> currentFrameExtents(QWidget *window)
{
    xcb_connection_t *c = x11Connection();
    if (!c)
        return std::nullopt;
    return readExtents(c, xcb_window_t(window->winId()), atom(c, "_NET_FRAME_EXTENTS"));
}

namespace {
// Watches the X events for the frame property of one window; owned by the window.
class FrameWatch : public QObject, public QAbstractNativeEventFilter {
public:
    // Qt keeps only a plain pointer to the filter, so the destructor has to take it out again.
    // Having the window as parent ends the watch if no frame ever comes.
    FrameWatch(QWidget *window, xcb_connection_t *c, std::function<void(const QMargins &)> onFrame)
        : QObject(window), connection_(c), window_(xcb_window_t(window->winId())),
          extents_(atom(c, "_NET_FRAME_EXTENTS")), onFrame_(std::move(onFrame))
    {
        qGuiApp->installNativeEventFilter(this);
    }
    ~FrameWatch() override { qGuiApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (done_ || eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks an event sent by another client and is masked off: 156 and 28 both
        // count as a property notification.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (change->window != window_ || change->atom != extents_)
            return false;
        // Deleting the property is announced too; nothing can be read then, and the watch goes on.
        if (const std::optional<QMargins> frame = readExtents(connection_, window_, extents_)) {
            // Set before the call, because onFrame_ may run an event loop in which a further
            // change would call it again. The object is still in use here, so its deletion is left
            // to the event loop.
            done_ = true;
            onFrame_(*frame);
            deleteLater();
        }
        return false; // Qt still sees the event
    }

private:
    xcb_connection_t *connection_;
    xcb_window_t window_;
    xcb_atom_t extents_;
    std::function<void(const QMargins &)> onFrame_;
    bool done_ = false;
};
} // namespace

// Only changes from now on are seen; a frame set earlier has to be read with currentFrameExtents.
// The watch belongs to the window, so no pointer is kept.
void whenFramed(QWidget *window, std::function<void(const QMargins &)> onFrame)
{
    if (xcb_connection_t *c = x11Connection())
        new FrameWatch(window, c, std::move(onFrame));
}

#else // no X11: the platform reports no frames of its own

bool framesAreReported() { return false; }
std::optional<QMargins> requestFrameExtents(QWidget *, int) { return std::nullopt; }
std::optional<QMargins> currentFrameExtents(QWidget *) { return std::nullopt; }
void whenFramed(QWidget *, std::function<void(const QMargins &)>) {}

#endif

} // namespace quorvex::qt
