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

#include "protocol/connect.h"
#include "protocol/device_link.h"
#include "protocol/memory_parameter_form.h"
#include "protocol/memory_surface.h"

#include <string>

namespace quorvex {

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

    // The connect procedure (connect.h); the parameters land in form(). On any
    // failure the link is dropped and frameReady := 1.
    ConnectResult connect(const EnterAgain &enterAgain = {});
    // The last connect's query exchange (its reply is the device's parameters).
    const Exchange &connectQuery() const { return connectQuery_; }
    // One exchange of `line` (read after the reopen pause); without a reply the
    // link is dropped and frameReady := 1, as the window does.
    Exchange exchange(const LineSource &line);
    // The query line; a parameter reply is parsed into form(). As exchange().
    Exchange readParameters();
    // The set line built from form(). As exchange().
    Exchange writeParameters();
    // The working line, whatever comes back within `polls`, then the link is dropped.
    Exchange disconnect(int polls = kReplyPolls);
    // A free line: reopen, then `text` with CR LF appended when it is not
    // empty (the receive box is emptied first). Waits for no reply.
    ReopenResult sendFreeLine(const std::string &text);

    // Ends the session at once: a wait in progress on this thread returns and
    // later steps do nothing. Call it on the session's thread.
    void end();

private:
    // After a command without a reply: link dropped, frameReady := 1.
    void dropAfterFailure();

    MemorySurface surface_;
    MemoryParameterForm form_;
    DeviceLink link_;
    Exchange connectQuery_;
};

} // namespace quorvex
