#pragma once
// The live line of --wait: while sessions wait for their device to accept
// settings mode, stderr shows which ports wait and how long is left, redrawn in
// place on a terminal. Off a terminal (a log, a pipe, a CI run) the same text
// comes as a whole line of its own every 10 s instead, a heartbeat without
// control characters.
//
// Sessions report from their own threads; the line is drawn by the thread that
// owns the WaitStatus (the main thread), every 200 ms (10 s) while it waits for them.

#include "cli_engine/port_session.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace quorvex::cli {

// "waiting for settings mode on COM3, COM4: 7 s left, power the device on now"
std::string waitStatusLine(const std::vector<std::string> &waitingPorts, int msLeft);

class WaitStatus {
public:
    using Clock = std::chrono::steady_clock;

    // `stream` is where the line goes; `live` whether it is a terminal.
    WaitStatus(int waitMs, std::FILE *stream, bool live);
    ~WaitStatus(); // clears the line
    WaitStatus(const WaitStatus &) = delete;
    WaitStatus &operator=(const WaitStatus &) = delete;

    // Any thread: what the session on `port` waits for now. One whose adapter
    // is pulled and looked for (PortBack) shows as "COM3 (absent)".
    void setWaiting(const std::string &port, SessionWait what);

    // Owner thread: when the line is drawn next, and the drawing itself, which
    // sets the next time 200 ms on (10 s on when it is not live).
    Clock::time_point nextRedraw() const;
    void redraw();

    // Owner thread: takes the line away, so a message can be printed in its
    // place; the next redraw brings it back.
    void clearLine();

private:
    const int waitMs_;
    std::FILE *const stream_;
    const bool live_;
    const Clock::time_point startedAt_;
    const Clock::duration period_;
    Clock::time_point nextRedraw_;
    std::mutex mutex_;
    struct WaitingPort {
        std::string port;
        SessionWait what;
    };
    std::vector<WaitingPort> waiting_; // under mutex_, in the order they began to wait
    bool shown_ = false;               // owner thread only
};

} // namespace quorvex::cli
