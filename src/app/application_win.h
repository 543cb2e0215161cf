#pragma once
// The Windows application: makes the session's device link (the one
// LinkState, the serial port service and the receive framing), the Win32 main
// window, the views the commands work through (the exchange's surface, the
// parameter form over the window's controls, the commands' window) and the
// hook that keeps the window's messages running while a command waits; routes
// every event of the window to its handler, and runs the window's created
// event before the operator can act. WinMain only shows the window and runs
// the message loop. Make it on the UI thread.

#include "commands/context.h"
#include "commands/window_views.h"
#include "protocol/device_link.h"
#include "win32/main_window.h"
#include "win32/main_window_controls.h"
#include "win32/window_events.h"

#include <memory>

namespace quorvex {

class Application {
public:
    explicit Application(HINSTANCE instance);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    win32::MainWindow &window() { return *window_; }
    DeviceLink &device() { return device_; }
    LinkState &link() { return device_.state(); }
    Context &context() { return context_; }

private:
    void routeEvents();

    // Declared in the order of making: the window hook first (bytes posted by
    // the port reach the UI thread through it), then the link state (with the
    // port and the framing) before the window. Destroyed in reverse: the window
    // goes first, then the framing stops its collectors, then the port closes,
    // and the hook last.
    win32::WindowEvents windowEvents_;
    win32::MainWindowControls controls_;
    WindowSurface surface_ {controls_};
    DeviceLink device_;
    std::unique_ptr<win32::MainWindow> window_;
    WindowParameterForm form_ {controls_};
    WindowCommandWindow commandWindow_ {controls_};
    Context context_;
};

} // namespace quorvex
