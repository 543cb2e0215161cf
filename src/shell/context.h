#pragma once
// What every procedure works on: the one LinkState and the window's controls
// (the serial port component among them). Handed to the procedures by the
// application; nothing else is shared.

#include "shell/link_state.h"
#include "shell/main_window.h"

namespace quorvex {

struct Context {
    LinkState &link;
    MainWindow &window;

    SerialPortService &port() const { return window.port(); }
    // False once the operator has closed the window: a procedure then ends at
    // its next step without touching a control or showing a message.
    bool alive() const { return window.exists(); }
};

} // namespace quorvex
