#include "link/timed_waits.h"

#include "link/session_events.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quorvex {

namespace {

using Clock = std::chrono::steady_clock;

// Per thread: each thread that runs a session (the window's UI thread, or one
// thread per device in a program without a window) has its own waits, and
// interrupting them touches no other thread's.
thread_local bool t_waitsInterrupted = false;

// A program without a window sleeps on its queue at most this long at a time,
// so that no wait hands the platform a due time far in the future.
constexpr auto kLongestSleep = std::chrono::hours(1);

double millisecondsPerCount(std::int64_t unit)
{
    switch (unit) {
    case 0: return 1.0;
    case 1: return 1000.0;
    case 2: return 60000.0;
    case 3: return 3600000.0;
    default: return double(unit);
    }
}

// The wait length in nanoseconds, truncated toward zero to whole 100 ns steps
// and kept inside the 64-bit range whatever the duration and unit.
std::int64_t waitNanos(std::int32_t duration, std::int64_t unit)
{
    const double steps100ns = std::trunc(double(duration) * millisecondsPerCount(unit) * 10000.0);
    constexpr double maxSteps = double(std::numeric_limits<std::int64_t>::max() / 100);
    if (!(steps100ns > 0.0))
        return 0;
    if (steps100ns >= maxSteps)
        return std::numeric_limits<std::int64_t>::max() / 100 * 100;
    return std::int64_t(steps100ns) * 100;
}

// start + nanos, held at the clock's last representable moment instead of wrapping.
Clock::time_point dueAfter(Clock::time_point start, std::int64_t nanos)
{
    const std::int64_t room = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  Clock::time_point::max().time_since_epoch() - start.time_since_epoch())
                                  .count();
    if (nanos >= room)
        return Clock::time_point::max();
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanos));
}

} // namespace

bool pumpWait(std::int32_t duration, std::int64_t unit)
{
    const std::int64_t nanos = waitNanos(duration, unit);
    if (nanos == 0)
        return true;
    const Clock::time_point due = dueAfter(Clock::now(), nanos);
    SessionEvents &events = SessionEvents::ofThisThread();
    while (!t_waitsInterrupted) {
        // Whatever woke the wait, the clock decides when it ends.
        events.runPending();
        if (t_waitsInterrupted)
            break;
        const Clock::time_point now = Clock::now();
        if (now >= due)
            break;
        if (WindowEvents *window = events.windowEvents())
            window->runEventsUntil(due);
        else
            events.sleepUntil(now + std::min<Clock::duration>(due - now, kLongestSleep));
    }
    return true;
}

void spinWaitMicros(std::int32_t micros)
{
    if (micros <= 0)
        return;
    const auto target = Clock::now() + std::chrono::microseconds(micros);
    while (Clock::now() < target) {
    }
}

void interruptPumpWaits()
{
    t_waitsInterrupted = true;
    // A wait of this thread is in progress below the caller (a handler it
    // dispatched): the window's loop, or the queue, is woken so it looks.
    SessionEvents::ofThisThread().interrupt();
}

void resumePumpWaits() { t_waitsInterrupted = false; }

bool pumpWaitsInterrupted() { return t_waitsInterrupted; }

} // namespace quorvex
