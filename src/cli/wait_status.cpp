#include "cli/wait_status.h"

#include "cli_engine/console.h"
#include "cli_engine/port_result.h"

#include <algorithm>

namespace quorvex::cli {

namespace {
constexpr std::chrono::milliseconds kRedraw {200};
// Off a terminal (a log, a CI run) a whole line now and then shows the run is alive.
constexpr std::chrono::seconds kHeartbeat {10};
}

std::string waitStatusLine(const std::vector<std::string> &waitingPorts, int msLeft)
{
    const int secondsLeft = (std::max(msLeft, 0) + 999) / 1000;
    std::string ports;
    for (const std::string &port : waitingPorts)
        ports += (ports.empty() ? "" : ", ") + escapedControls(port); // as the user wrote it: any bytes
    return "waiting for settings mode on " + ports + ": " + std::to_string(secondsLeft)
        + " s left, power the device on now";
}

WaitStatus::WaitStatus(int waitMs, std::FILE *stream, bool live)
    : waitMs_(waitMs)
    , stream_(stream)
    , live_(live)
    , startedAt_(Clock::now())
    , period_(live ? Clock::duration(kRedraw) : Clock::duration(kHeartbeat))
    , nextRedraw_(startedAt_ + period_)
{
}

WaitStatus::~WaitStatus() { clearLine(); }

void WaitStatus::setWaiting(const std::string &port, SessionWait what)
{
    std::lock_guard lock(mutex_);
    std::erase_if(waiting_, [&](const WaitingPort &w) { return w.port == port; });
    if (what != SessionWait::None)
        waiting_.push_back({port, what});
}

WaitStatus::Clock::time_point WaitStatus::nextRedraw() const { return nextRedraw_; }

void WaitStatus::redraw()
{
    // The next one on the same grid; a draw that came late does not shift it.
    const Clock::time_point now = Clock::now();
    while (nextRedraw_ <= now)
        nextRedraw_ += period_;
    std::vector<std::string> waiting;
    {
        std::lock_guard lock(mutex_);
        for (const WaitingPort &w : waiting_)
            waiting.push_back(w.what == SessionWait::PortBack ? w.port + " (absent)" : w.port);
    }
    if (waiting.empty()) {
        clearLine();
        return;
    }
    const int elapsedMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(now - startedAt_).count());
    const std::string line = waitStatusLine(waiting, waitMs_ - elapsedMs);
    if (!live_) {
        writeText(stream_, "quorvex-cli: " + line + "\n");
        return;
    }
    // Carriage return, the line, then erase to its end: drawn over the last one.
    writeText(stream_, "\r" + line + "\x1b[K");
    shown_ = true;
}

void WaitStatus::clearLine()
{
    if (!shown_)
        return;
    writeText(stream_, "\r\x1b[K");
    shown_ = false;
}

} // namespace quorvex::cli
