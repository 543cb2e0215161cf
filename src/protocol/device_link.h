#pragma once
// DeviceLink: one session's way to the device. Owns the session's LinkState,
// its serial port service and its receive framing, wires the port's bytes into
// the framing and the framing's frames into the surface's receive box, and
// works against an ExchangeSurface for everything a window would show.
//
// Nothing here is shared between sessions: several DeviceLinks may run at the
// same time, each on a thread of its own with its own SessionEvents and waits
// (pumpWait is per thread). A DeviceLink and everything it owns belong to the thread that
// made it; call it from that thread only. The window's application keeps one
// for the whole run.

#include "link/link_state.h"
#include "link/receive_framing.h"
#include "link/serial_port_service.h"
#include "protocol/exchange_surface.h"

namespace quorvex {

constexpr int kStartBaudRate = 9600;

class DeviceLink {
public:
    // The surface must outlive the link. `silenceWait`: how the frame
    // collectors pass the silence (receive_framing.h); the window spins, a
    // session without a window sleeps.
    explicit DeviceLink(ExchangeSurface &surface, SilenceWait silenceWait = SilenceWait::Spin);
    ~DeviceLink();
    DeviceLink(const DeviceLink &) = delete;
    DeviceLink &operator=(const DeviceLink &) = delete;

    LinkState &state() { return state_; }
    const LinkState &state() const { return state_; }
    SerialPortService &port() { return port_; }
    ReceiveFraming &framing() { return framing_; }
    ExchangeSurface &surface() { return surface_; }
    bool alive() const { return surface_.alive(); }

    // The serial start-up settings (9600 baud, no parity, 8 data bits, one stop
    // bit, parity check on) and the start values of LinkState (silenceLimit 20,
    // no collector, connected 0). Opens nothing.
    void applyStartUpSettings();

    // Drops the link: closes the port, connected := 0, then tells the surface.
    void markDisconnected();

private:
    ExchangeSurface &surface_;
    // In the order of making; the framing (and its collectors) go before the port and the state.
    LinkState state_;
    SerialPortService port_;
    ReceiveFraming framing_;
};

} // namespace quorvex
