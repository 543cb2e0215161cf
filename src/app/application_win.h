#pragma once
// The Windows application: makes the hook that keeps the window's messages
// running while a command waits, the Win32 main window's controls, the
// window's session (window_session.h: the device link and the views the
// commands work through) and the main window; routes every event of the window
// to the session, and runs the window's created event before the operator can
// act. WinMain only shows the window and runs the message loop. Make it on the
// UI thread.

#include "commands/window_session.h"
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
    WindowSession &session() { return session_; }

private:
    void routeEvents();

    // In the order of making and destroying that window_session.h gives.
    win32::WindowEvents windowEvents_;
    win32::MainWindowControls controls_;
    WindowSession session_ {controls_};
    std::unique_ptr<win32::MainWindow> window_;
};

} // namespace quorvex
