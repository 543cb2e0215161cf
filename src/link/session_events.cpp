#include "link/session_events.h"

#include "link/thread_end.h"

#include <utility>

namespace quorvex {

SessionEvents &SessionEvents::ofThisThread()
{
    return perThread<SessionEvents>();
}

void SessionEvents::post(std::function<void()> work)
{
    std::lock_guard lock(lock_);
    queue_.push_back({nextNumber_++, std::move(work)});
    // Every post wakes: a runPending in progress may already have passed its
    // last item. The window is woken under the lock, so none is woken once
    // setWindowEvents has taken it away.
    posted_.notify_one();
    if (window_)
        window_->wake();
}

void SessionEvents::runPending()
{
    std::uint64_t end;
    {
        std::lock_guard lock(lock_);
        end = nextNumber_;
    }
    // One item at a time from the front: a piece of work that dispatches again
    // (a wait inside it) takes the next ones from the same queue, in order.
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(lock_);
            if (queue_.empty() || queue_.front().number >= end)
                return;
            work = std::move(queue_.front().work);
            queue_.pop_front();
        }
        if (work)
            work();
    }
}

void SessionEvents::sleepUntil(Clock::time_point due)
{
    std::unique_lock lock(lock_);
    posted_.wait_until(lock, due, [this] { return !queue_.empty() || interrupted_; });
    interrupted_ = false;
}

void SessionEvents::interrupt()
{
    std::lock_guard lock(lock_);
    interrupted_ = true;
    posted_.notify_all();
    if (window_)
        window_->wake();
}

void SessionEvents::setWindowEvents(WindowEvents *window)
{
    std::lock_guard lock(lock_);
    window_ = window;
    // Work posted before the window came is run by the window's loop too.
    if (window_ && !queue_.empty())
        window_->wake();
}

} // namespace quorvex
