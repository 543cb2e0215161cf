#pragma once
// Ending on SIGINT, SIGTERM or SIGHUP (Windows: Ctrl+C, Ctrl+Break, the console
// closed) in order instead of at once: a device left in settings mode does no
// normal work until it is powered off, so every session that runs is told to
// stop, sends the working line and releases its port and lock file, and then
// the program exits 130, 143 or 129 with a message on stderr.
//
// The handler itself only notes the signal (POSIX: a self-pipe read by a
// thread of its own; Windows: the console's own handler thread). That thread
// calls the `endNow` of every InterruptScope alive; while no InterruptibleRun
// is alive (no session runs) it says "stopped by SIGINT (exit 130)" and exits
// at once.

#include "cli_engine/exit_codes.h"

#include <functional>
#include <string>

namespace quorvex::cli {

// Signal numbers as the exit codes count them, the same on every platform.
constexpr int kSignalHangUp = 1;
constexpr int kSignalInterrupt = 2;
constexpr int kSignalTerminate = 15;
// Not a signal: the station stops itself the same way when its record fails.
constexpr int kStopForRecord = 1000;

// Once, at start, after releasePortLocksOnSignals (whose handlers it replaces).
void installInterruptHandlers();

// 0 until the first signal; then its number.
int interruptSignal();
// "SIGINT".
std::string interruptSignalName(int signal);
inline int interruptExitCode(int signal) { return signal == kStopForRecord ? kExitRecordFailed : 128 + signal; }
// "stopped by SIGINT: every device in settings mode was sent the working line
// (exit 130)", for stderr, once the sessions a signal ended have ended.
std::string interruptMessage(int signal);

// While it lives a signal calls `endNow`, from another thread: it must only
// post to the session's own thread (SessionEvents::post). Called at once when
// the signal came before the scope began.
class InterruptScope {
public:
    explicit InterruptScope(std::function<void()> endNow);
    ~InterruptScope();
    InterruptScope(const InterruptScope &) = delete;
    InterruptScope &operator=(const InterruptScope &) = delete;

private:
    unsigned long id_;
};

// While one lives the program ends itself after a signal (its sessions end
// in order); outside, a signal exits at once.
class InterruptibleRun {
public:
    InterruptibleRun();
    ~InterruptibleRun();
    InterruptibleRun(const InterruptibleRun &) = delete;
    InterruptibleRun &operator=(const InterruptibleRun &) = delete;
};

// The platform's part (interrupts_posix.cpp, interrupts_win.cpp): installs the
// handlers that call noteInterrupt.
void installPlatformInterruptHandlers();
// Called once per signal from a thread that may lock and post (never from a
// signal handler itself).
void noteInterrupt(int signal);

} // namespace quorvex::cli
