#pragma once
// One port's session: the connect handshake, then what the command asks, then
// (for read and write) the working line, so the device is left in its normal
// work. Runs on the calling thread, which becomes the session's thread: its own
// event queue carries the port's bytes and the frames, and its waits sleep on
// it. Every line, pause, poll and silence is the window's: the core's
// DeviceSession runs underneath.

#include "cli_engine/cli_request.h"
#include "cli_engine/port_result.h"

#include <functional>
#include <string>
#include <vector>

namespace quorvex::cli {

// What a write is doing, for a live display.
enum class SessionStep {
    Writing,   // the set line goes out
    Verifying, // its read-back
};

struct SessionJob {
    Command command = Command::Read;
    std::string port; // as shown: the listed COM name or what was given
    std::string path;
    int portNumber = 0; // the port registry's number of `path`
    int waitMs = 0;     // 0: one enter-settings attempt
    std::vector<FieldSetting> settings; // write
    // write: a device that holds these values already is left as it is (its
    // status is AlreadySet, with the values read).
    bool onlyIfDiffering = false;
    int retries = 0; // write: set lines sent again after a read-back that differs
    std::string text;                   // send, without CR LF, in GBK
    int replyMs = 2000;                 // send
    bool trace = false;                 // every line and frame on stderr (trace_lines.h)
    std::function<void(SessionStep)> onStep; // may be empty; on the session's thread
};

// What a session under --wait is waiting for.
enum class SessionWait {
    None,         // nothing: the device accepted, or the wait is over
    SettingsMode, // the device to accept the enter-settings line (to be powered on)
    PortBack,     // its adapter, pulled, to be plugged in again
};

// `waiting` (called on the session's thread; may be empty) hears what the
// session waits for under --wait, each time that changes; `job.onStep` each
// step of a write.
PortResult runPortSession(const SessionJob &job, const std::function<void(SessionWait)> &waiting = {});

// The working line to the device of `job` on a link of its own, then the port
// and its lock released: for a device that a session left in settings mode
// (an ended one, or a finished send) when a signal says the run must stop.
// Its reply is waited for 300 ms, not 2 s, so the run ends within a second.
void sendWorkingLine(const SessionJob &job);

} // namespace quorvex::cli
