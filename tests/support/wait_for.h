#pragma once
// The one wait of the tests: dispatches the thread's events (received bytes,
// published frames, timers, queued calls) until `done` holds or the deadline
// on the monotonic clock has passed. Unlike QTest::qWaitFor it never sleeps
// between rounds, so events are handled within about 2 ms of arriving.
// True when `done` held in time; assert it, so a wait that ran out fails.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

constexpr int kWaitForDeadlineMs = 8000;

inline bool waitFor(const std::function<bool()> &done, int deadlineMs = kWaitForDeadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= deadlineMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
