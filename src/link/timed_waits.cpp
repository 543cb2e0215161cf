#include "link/timed_waits.h"

#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#ifdef Q_OS_LINUX
#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace quorvex {

namespace {

// Per thread: each thread that runs a session (the window's UI thread, or one
// thread per device in a program without a window) has its own waits, and
// interrupting them touches no other thread's.
thread_local QList<QPointer<QEventLoop>> t_activeWaitLoops;
thread_local bool t_waitsInterrupted = false;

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

using Clock = std::chrono::steady_clock;

// start + nanos, held at the clock's last representable moment instead of wrapping.
Clock::time_point dueAfter(Clock::time_point start, std::int64_t nanos)
{
    const std::int64_t room = Clock::time_point::max().time_since_epoch().count() - start.time_since_epoch().count();
    if (nanos >= room)
        return Clock::time_point::max();
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanos));
}

#ifdef Q_OS_LINUX
// The due time as a kernel timer on the monotonic clock (steady_clock's): its
// descriptor turns readable at that instant and the event loop's poll wakes on
// it at once. A QTimer alone wakes the loop through a poll time-out, which the
// event loop rounds up to whole milliseconds: every wait came back about half a
// millisecond late, the 20-ms polls of one exchange several milliseconds.
class DueTimer {
public:
    explicit DueTimer(Clock::time_point due)
        : fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
    {
        if (fd_ < 0)
            return;
        const std::int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
        itimerspec setting {};
        setting.it_value.tv_sec = time_t(nanos / 1'000'000'000);
        setting.it_value.tv_nsec = long(nanos % 1'000'000'000);
        if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0)
            setting.it_value.tv_nsec = 1; // all zero would disarm it
        if (::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &setting, nullptr) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    }
    ~DueTimer()
    {
        notifier_.reset();
        if (fd_ >= 0)
            ::close(fd_);
    }
    DueTimer(const DueTimer &) = delete;
    DueTimer &operator=(const DueTimer &) = delete;

    bool isArmed() const { return notifier_ != nullptr; }

    // Quits `loop` once the due time has come. The expiry is read and the
    // notifier switched off at once: a wait nested inside this one would
    // otherwise keep seeing the descriptor readable and spin.
    void quitAtDueTime(QEventLoop &loop)
    {
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, &loop, [this, &loop] {
            notifier_->setEnabled(false);
            std::uint64_t expirations = 0;
            [[maybe_unused]] const ssize_t n = ::read(fd_, &expirations, sizeof expirations);
            loop.quit();
        });
    }

private:
    int fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
#endif

} // namespace

bool pumpWait(std::int32_t duration, std::int64_t unit)
{
    const Clock::time_point due = dueAfter(Clock::now(), waitNanos(duration, unit));
    while (!t_waitsInterrupted) {
        const Clock::time_point now = Clock::now();
        if (now >= due)
            break;
        QEventLoop loop;
        // Whatever wakes the loop, the clock check above decides.
        QTimer timer;
#ifdef Q_OS_LINUX
        DueTimer dueTimer(due);
        const bool onKernelTimer = dueTimer.isArmed();
        if (onKernelTimer)
            dueTimer.quitAtDueTime(loop);
#else
        const bool onKernelTimer = false;
#endif
        if (!onKernelTimer) {
            // A Qt timer may fire a little early or late.
            const std::int64_t leftMs = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
            timer.setTimerType(Qt::PreciseTimer);
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            timer.start(int(std::min<std::int64_t>(leftMs, std::numeric_limits<int>::max())));
        }
        t_activeWaitLoops.append(&loop);
        const int result = loop.exec();
        t_activeWaitLoops.removeAll(&loop);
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
    t_waitsInterrupted = true;
    for (const QPointer<QEventLoop> &loop : std::as_const(t_activeWaitLoops)) {
        if (loop)
            loop->quit();
    }
}

void resumePumpWaits() { t_waitsInterrupted = false; }

bool pumpWaitsInterrupted() { return t_waitsInterrupted; }

} // namespace quorvex
