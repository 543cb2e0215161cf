#pragma once
// What every window procedure works on: the session's device link (LinkState,
// the serial port service, the framing), the window's controls, and the
// parameter form over those controls. Handed to the procedures by the
// application; nothing else is shared.

#include "protocol/device_link.h"
#include "protocol/parameter_form.h"
#include "shell/main_window.h"

namespace quorvex {

struct Context {
    DeviceLink &device;
    MainWindow &window;
    ParameterForm &form;
    LinkState &link;

    SerialPortService &port() const { return device.port(); }
    // False once the operator has closed the window: a procedure then ends at
    // its next step without touching a control or showing a message.
    bool alive() const { return window.exists(); }
};

} // namespace quorvex
