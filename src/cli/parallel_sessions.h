#pragma once
// Several ports at the same time: each session runs on a std::thread of its
// own, with its own serial port, framing, event queue and waits, so one port's
// pauses and silences hold up no other. The calling (main) thread meanwhile
// draws the wait line and hears each result as it comes.

#include "cli_engine/port_session.h"

#include <functional>
#include <vector>

namespace quorvex::cli {

class WaitStatus;

// The results in the order of `jobs`. `finished` runs on the calling thread as
// each session ends, in the order they end. `status` may be null.
std::vector<PortResult> runSessionsInParallel(const std::vector<SessionJob> &jobs, WaitStatus *status,
                                              const std::function<void(const PortResult &)> &finished);

} // namespace quorvex::cli
