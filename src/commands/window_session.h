#pragma once
// A window's session, written once for both windows and for a window held in
// memory: over the window's controls it makes the exchange's surface, the
// device link (the one LinkState, the serial port service and the receive
// framing), the parameter form, the command window and the context the
// commands share, and gives each event of the window one call that runs its
// handler. The window only routes its events here.
//
// Its owner makes, in this order: the hook that keeps the window's events
// running while a command waits (bytes posted by the port reach the UI thread
// through it), the window's controls, this session, and then the window, and
// runs windowCreated() once the controls are attached. It destroys them in
// reverse: the window goes first (its destroying event still finds the
// session), then the framing stops its collectors, then the port closes, and
// the hook last. Make it on the UI thread.

#include "commands/context.h"
#include "commands/window_controls.h"
#include "commands/window_views.h"
#include "protocol/device_link.h"

namespace quorvex {

class WindowSession {
public:
    explicit WindowSession(WindowControls &controls);
    WindowSession(const WindowSession &) = delete;
    WindowSession &operator=(const WindowSession &) = delete;

    DeviceLink &device() { return device_; }
    LinkState &link() { return device_.state(); }
    SerialPortService &port() { return device_.port(); }
    ReceiveFraming &framing() { return device_.framing(); }
    ParameterForm &form() { return form_; }
    CommandWindow &commandWindow() { return commandWindow_; }
    Context &context() { return context_; }

    // The window's events. Created: the port list first, then the start-up settings.
    void windowCreated();
    void connectClicked();
    void readClicked();
    void setClicked();
    void sendClicked();
    // Each box's change applies the range rule to that box.
    void timeoutChanged();
    void intervalChanged();
    void portListWillPopUp();
    void portSelected();
    void windowDestroying();

private:
    WindowSurface surface_;
    DeviceLink device_;
    WindowParameterForm form_;
    WindowCommandWindow commandWindow_;
    Context context_;
};

} // namespace quorvex
