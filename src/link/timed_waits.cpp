#include "link/timed_waits.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <limits>

namespace quorvex {

namespace {

// Both touched on the UI thread only.
QList<QPointer<QEventLoop>> g_activeWaitLoops;
bool g_waitsInterrupted = false;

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

} // namespace

bool pumpWait(std::int32_t duration, std::int64_t unit)
{
    const std::int64_t totalNanos = waitNanos(duration, unit);
    QElapsedTimer clock;
    clock.start();
    while (!g_waitsInterrupted) {
        const std::int64_t leftNanos = totalNanos - clock.nsecsElapsed();
        if (leftNanos <= 0)
            break;
        // A Qt timer may fire a little early or late; the clock check above decides.
        const std::int64_t leftMs = (leftNanos + 999'999) / 1'000'000;
        const int intervalMs = int(std::min<std::int64_t>(leftMs, std::numeric_limits<int>::max()));
        QEventLoop loop;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(intervalMs);
        g_activeWaitLoops.append(&loop);
        const int result = loop.exec();
        g_activeWaitLoops.removeAll(&loop);
        // -1: the application is quitting and refuses to run event loops; waiting
        // on would spin, so the wait ends here.
        if (result == -1)
            break;
    }
    return true;
}

void spinWaitMicros(std::int32_t micros)
{
    if (micros <= 0)
        return;
    const auto target = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
    while (std::chrono::steady_clock::now() < target) {
    }
}

void interruptPumpWaits()
{
    g_waitsInterrupted = true;
    for (const QPointer<QEventLoop> &loop : std::as_const(g_activeWaitLoops)) {
        if (loop)
            loop->quit();
    }
}

void resumePumpWaits() { g_waitsInterrupted = false; }

bool pumpWaitsInterrupted() { return g_waitsInterrupted; }

} // namespace quorvex
