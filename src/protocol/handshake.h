#pragma once
// The exchanges of the connect handshake, as every front end runs them:
// enter settings, version, parameters. The window's connect command frames
// them with its captions and button states; a program without a window calls
// this directly.

#include "protocol/device_link.h"
#include "protocol/parameter_form.h"

#include <functional>

namespace quorvex {

enum HandshakeResult { kHandshakeAccepted = 0, kHandshakeRefused = 1, kHandshakeNoReply = 2 };

// 1. The enter-settings line: no reply gives 2, a reply without "setting" 1.
// 2. The version line: no reply gives 2; the reply, whole, goes to the version box.
// 3. The query line: a parameter reply is parsed into `form`; without one the
//    handshake still succeeds and the form keeps what it holds.
// 0 when accepted. 2 also when the session ended during the query.
//
// `enterAgain`, when given, is asked after an enter-settings exchange that was
// refused (1) or got no reply (2); true runs that exchange again, pause and all.
// A program that waits for the device's power-on uses it; the window tries once.
using EnterAgain = std::function<bool(int result)>;
int runHandshakeExchanges(DeviceLink &link, ParameterForm &form, const EnterAgain &enterAgain = {});

} // namespace quorvex
