#pragma once
// The application: makes the one LinkState, the main window and the receive
// framing, routes every event of the window to its handler, and runs the
// window's created event before the operator can act. main() only shows the
// window and runs the event loop; tests build this same object.

#include "link/receive_framing.h"
#include "shell/context.h"

#include <memory>

namespace quorvex {

class Application {
public:
    Application();
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    MainWindow &window() { return *window_; }
    LinkState &link() { return *link_; }
    Context &context() { return context_; }
    ReceiveFraming &framing() { return *framing_; }

private:
    void routeEvents();

    // Declared in the order of making; destroyed in reverse, so the collectors
    // have ended before the window goes, and the window before the link state.
    std::unique_ptr<LinkState> link_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<ReceiveFraming> framing_;
    Context context_;
};

} // namespace quorvex
