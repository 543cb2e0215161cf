#pragma once
// The application: makes the session's device link (the one LinkState, the
// serial port service and the receive framing), the main window and the two
// narrow views the protocol works through (the exchange's surface and the
// parameter form over the window's controls), routes every event of the window
// to its handler, and runs the window's created event before the operator can
// act. main() only shows the window and runs the event loop; tests build this
// same object.

#include "protocol/device_link.h"
#include "shell/context.h"
#include "shell/window_parameter_form.h"
#include "shell/window_surface.h"

#include <memory>

namespace quorvex {

class Application {
public:
    Application();
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    MainWindow &window() { return *window_; }
    DeviceLink &device() { return device_; }
    LinkState &link() { return device_.state(); }
    SerialPortService &port() { return device_.port(); }
    ReceiveFraming &framing() { return device_.framing(); }
    ParameterForm &form() { return *form_; }
    Context &context() { return context_; }

private:
    void routeEvents();

    // Declared in the order of making: the link state (with the port and the
    // framing) before the window. Destroyed in reverse: the window goes first,
    // then the framing stops its collectors, then the port closes.
    WindowSurface surface_;
    DeviceLink device_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<WindowParameterForm> form_;
    Context context_;
};

} // namespace quorvex
