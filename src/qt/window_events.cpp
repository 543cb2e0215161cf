#include "qt/window_events.h"

#include "link/timed_waits.h"

#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#ifdef __linux__
#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace quorvex::qt {

namespace {

using Clock = std::chrono::steady_clock;

#ifdef __linux__
// The due time as a kernel timer on the monotonic clock (steady_clock's): its
// descriptor turns readable at that instant and the event loop's poll wakes on
// it at once. A QTimer alone wakes the loop through a poll time-out, which the
// event loop rounds up to whole milliseconds: every wait came back about half a
// millisecond late, the 20-ms polls of one exchange several milliseconds.
class DueTimer {
public:
    explicit DueTimer(Clock::time_point due) : fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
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

WindowEvents::WindowEvents() : events_(SessionEvents::ofThisThread()), replaced_(events_.windowEvents())
{
    events_.setWindowEvents(this);
}

WindowEvents::~WindowEvents()
{
    // No wake can reach this object once it is no longer the hook.
    if (events_.windowEvents() == this)
        events_.setWindowEvents(replaced_);
}

void WindowEvents::runEventsUntil(std::chrono::steady_clock::time_point due)
{
    const Clock::time_point now = Clock::now();
    if (pumpWaitsInterrupted() || now >= due)
        return;
    QEventLoop loop;
    // Whatever wakes the loop, the caller's clock check decides.
    QTimer timer;
#ifdef __linux__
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
    runningWaits_.append(&loop);
    const int result = loop.exec();
    runningWaits_.removeAll(&loop);
    // -1: the application is quitting and refuses to run event loops; a wait
    // that went on would spin, so this one and every later one end at once.
    if (result == -1)
        interruptPumpWaits();
}

void WindowEvents::wake()
{
    if (wakePending_.exchange(true))
        return;
    QMetaObject::invokeMethod(&receiver_, "runPosted", Qt::QueuedConnection);
}

void WakeReceiver::runPosted() { events_.runPosted(); }

void WindowEvents::runPosted()
{
    // Cleared first: work posted while the queue runs wakes again.
    wakePending_ = false;
    events_.runPending();
    // interruptPumpWaits() wakes the hook: the waits it ended must not run on.
    if (pumpWaitsInterrupted())
        quitRunningWaits();
}

void WindowEvents::quitRunningWaits()
{
    for (const QPointer<QEventLoop> &loop : std::as_const(runningWaits_)) {
        if (loop)
            loop->quit();
    }
}

} // namespace quorvex::qt
