#pragma once
// The application: makes the session's device link (the one LinkState, the
// serial port service and the receive framing), the main window, the views the
// commands work through (the exchange's surface, the parameter form over the
// window's controls, the commands' window) and the hook that keeps the window's
// events running while a command waits; routes every event of the window to its
// handler, and runs the window's created event before the operator can act.
// main() only shows the window and runs the event loop; tests build this same
// object. Make it on the UI thread.

#include "commands/context.h"
#include "commands/window_views.h"
#include "protocol/device_link.h"
#include "qt/main_window_controls.h"
#include "qt/window_events.h"

#include <memory>

namespace quorvex {

class Application {
public:
    Application();
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    qt::MainWindow &window() { return *window_; }
    DeviceLink &device() { return device_; }
    LinkState &link() { return device_.state(); }
    SerialPortService &port() { return device_.port(); }
    ReceiveFraming &framing() { return device_.framing(); }
    ParameterForm &form() { return form_; }
    CommandWindow &commandWindow() { return commandWindow_; }
    Context &context() { return context_; }

private:
    void routeEvents();

    // Declared in the order of making: the window hook first (bytes posted by
    // the port reach the UI thread through it), then the link state (with the
    // port and the framing) before the window. Destroyed in reverse: the window
    // goes first, then the framing stops its collectors, then the port closes,
    // and the hook last.
    qt::WindowEvents windowEvents_;
    qt::MainWindowControls controls_;
    WindowSurface surface_ {controls_};
    DeviceLink device_;
    std::unique_ptr<qt::MainWindow> window_;
    WindowParameterForm form_ {controls_};
    WindowCommandWindow commandWindow_ {controls_};
    Context context_;
};

} // namespace quorvex
