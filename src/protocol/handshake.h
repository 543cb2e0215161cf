#pragma once
// The exchanges of the connect handshake: enter settings, version, parameters.

#include "protocol/device_link.h"
#include "protocol/exchange.h"
#include "protocol/parameter_form.h"

#include <functional>

namespace quorvex {

enum class HandshakeResult {
    Accepted,     // the device is in settings mode
    Refused,      // a reply to the enter-settings line without "setting"
    NoReply,      // no reply to the enter-settings or the version line
    ReopenFailed, // the port could not be reopened for one of those two
    Ended,        // the session ended meanwhile
};

struct Handshake {
    HandshakeResult result = HandshakeResult::NoReply;
    Exchange parameters; // the query's exchange, when the handshake got that far
};

// `enterAgain`, when given, is asked after an enter-settings exchange that did
// not get the device into settings mode (not after Ended); true runs that
// exchange again, pause and all. A program that waits for the device's
// power-on uses it; the window tries once.
using EnterAgain = std::function<bool(HandshakeResult result)>;

// 1. The enter-settings line: accepted when the reply holds "setting".
// 2. The version line: its reply, whole, goes to the version box.
// 3. The query line: a parameter reply is parsed into `form`. Without one the
//    handshake still succeeds and the form keeps what it holds.
Handshake runHandshakeExchanges(DeviceLink &link, ParameterForm &form, const EnterAgain &enterAgain = {});

} // namespace quorvex
