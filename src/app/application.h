#pragma once
// The application: makes the hook that keeps the window's events running
// while a command waits, the main window's controls, the window's session
// (window_session.h: the device link and the views the commands work through)
// and the main window; routes every event of the window to the session, and
// runs the window's created event before the operator can act. main() only
// shows the window and runs the event loop; tests build this same object.
// Make it on the UI thread.

#include "commands/window_session.h"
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
    WindowSession &session() { return session_; }

private:
    void routeEvents();

    // In the order of making and destroying that window_session.h gives.
    qt::WindowEvents windowEvents_;
    qt::MainWindowControls controls_;
    WindowSession session_ {controls_};
    std::unique_ptr<qt::MainWindow> window_;
};

} // namespace quorvex
