#pragma once
// The connect procedure, as the window's connect button and a session without
// a window run it: close, pause 200 ms, the first open, the handshake. On a
// failure the link is dropped (markDisconnected); when the session ended it is
// left as it is. The window frames it with its captions, locks and messages.

#include "protocol/handshake.h"

namespace quorvex {

enum class ConnectResult {
    Accepted,     // the device is in settings mode; connected = 1
    Refused,      // a reply to the enter-settings line without "setting"
    NoReply,      // no reply to the enter-settings or the version line
    OpenFailed,   // the first open failed; port().lastOpen() says why
    ReopenFailed, // the port could not be reopened during the handshake
    Ended,        // the session ended meanwhile
};

struct Connection {
    ConnectResult result = ConnectResult::NoReply;
    Exchange parameters; // the handshake's query, when it got that far
};

// `enterAgain` as for runHandshakeExchanges.
Connection connectLink(DeviceLink &link, ParameterForm &form, const EnterAgain &enterAgain = {});

} // namespace quorvex
