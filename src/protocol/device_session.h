#pragma once
// DeviceSession: the operator commands' device side without a window, for a
// program that drives one device per session (several at the same time, each
// on a thread of its own with its own event loop). It owns its DeviceLink (and
// so its LinkState, serial port service and framing), an in-memory surface
// (send, receive and version boxes, messages) and an in-memory parameter form.
// Every line, pause, poll and silence is the window's: the same exchange code
// runs underneath; only its frame collectors sleep through the silence where
// the window's spin (SilenceWait::Sleep, the same frame end). Make it, use it
// and destroy it on one thread.
//
// Not handled here: captions, button states and message boxes (the window's);
// the messages the window would show are recorded on surface().

#include "protocol/device_link.h"
#include "protocol/handshake.h"
#include "protocol/memory_parameter_form.h"
#include "protocol/memory_surface.h"

#include <optional>
#include <string>

namespace quorvex {

enum class ConnectResult {
    Accepted,   // the device is in settings mode; connected = 1
    Refused,    // a reply to the enter-settings line without "setting"
    NoReply,    // no reply to the enter-settings or the version line
    OpenFailed, // the first open failed; port().lastOpenError() and lastOpenLackedRights() say why
};

class DeviceSession {
public:
    // The start-up settings are applied; the port stays closed until connect().
    DeviceSession();

    DeviceLink &link() { return link_; }
    SerialPortService &port() { return link_.port(); }
    LinkState &state() { return link_.state(); }
    MemorySurface &surface() { return surface_; }
    MemoryParameterForm &form() { return form_; }
    bool connected() const { return link_.state().connected == 1; }

    // The port the next open uses (a number from discoverPorts() / PortRegistry).
    void setPortNumber(int number) { link_.port().setPortNumber(number); }

    // The connect procedure: close, pause 200 ms, the first open, then the
    // handshake's three exchanges (the parameters land in form()). On any
    // failure the link is dropped.
    // `enterAgain` as for runHandshakeExchanges (handshake.h): asked after each
    // enter-settings exchange that did not get the device into settings mode.
    ConnectResult connect(const EnterAgain &enterAgain = {});
    // The query line; a parameter reply is parsed into form(). The reply, or
    // nothing when none came (the link is then dropped, as the window does).
    std::optional<std::string> readParameters();
    // The set line built from form() after the reopen pause; the reply, or
    // nothing when none came (the link is then dropped).
    std::optional<std::string> writeParameters();
    // The working line, whatever comes back, then the link is dropped.
    void disconnect();
    // A free line: reopen, then `text` with CR LF appended when it is not
    // empty (the receive box is emptied first). Waits for no reply.
    void sendFreeLine(const std::string &text);

    // Ends the session at once: a wait in progress on this thread returns and
    // later steps do nothing. Call it on the session's thread.
    void end();

private:
    // After a command without a reply: link dropped, frameReady := 1.
    void dropAfterFailure();

    MemorySurface surface_;
    MemoryParameterForm form_;
    DeviceLink link_;
};

} // namespace quorvex
