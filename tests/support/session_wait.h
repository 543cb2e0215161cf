#pragma once
// The wait of the core's tests that run without a window: runs this thread's
// SessionEvents (received bytes, published frames, posted work) inside the
// core's own pumpWait, 1 ms at a time, until `done` holds or the deadline on
// the monotonic clock has passed. True when `done` held in time; assert it, so
// a wait that ran out fails. (waitFor in wait_for.h runs Qt's event loop
// instead, for tests with a window or with Qt objects of their own.)

#include "link/timed_waits.h"

#include <chrono>
#include <functional>

constexpr int kSessionWaitDeadlineMs = 8000;

inline bool waitOnSession(const std::function<bool()> &done, int deadlineMs = kSessionWaitDeadlineMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        quorvex::pumpWait(1);
    }
    return true;
}
