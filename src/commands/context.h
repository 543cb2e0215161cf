#pragma once
// What every operator command works on: the session's device link (LinkState,
// the serial port service, the framing), the window as the commands see it,
// and the parameter form over the window's controls. Handed to the procedures
// by the application; nothing else is shared.

#include "commands/command_window.h"
#include "protocol/device_link.h"
#include "protocol/parameter_form.h"

namespace quorvex {

struct Context {
    DeviceLink &device;
    CommandWindow &window;
    ParameterForm &form;

    LinkState &state() const { return device.state(); }
    SerialPortService &port() const { return device.port(); }
    bool alive() const { return window.exists(); }
};

} // namespace quorvex
