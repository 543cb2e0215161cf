#pragma once
// SessionEvents: the queue of the thread that runs a session (the window's UI
// thread, or one thread per device in a program without a window). The serial
// port's reader thread posts the bytes it reads and a frame collector posts
// the frame it took; the session's thread runs what was posted, in order,
// whenever it dispatches: inside pumpWait, and, with a window, in the window's
// own event loop, which a WindowEvents hook wakes for it.
//
// One queue per thread (ofThisThread). post() is safe from any thread; every
// other call belongs to the owning thread. A posted piece of work that must not
// outlive its object checks a token of its own (the port's open generation, a
// framing's alive flag): the queue knows nothing of its items.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace quorvex {

// What a window gives the waits so that its own events keep running while a
// command pauses. The Qt window runs its event loop; a Win32 window runs a
// MsgWaitForMultipleObjects / PeekMessage / DispatchMessage loop. A program
// without a window gives none: its waits sleep on the queue itself.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    // Session thread: dispatches the window's events (and, through wake(), the
    // queue's work) until `due` on the steady clock. May return earlier; the
    // caller checks the clock and calls again. Must return promptly once
    // pumpWaitsInterrupted() is true on this thread.
    virtual void runEventsUntil(std::chrono::steady_clock::time_point due) = 0;
    // Any thread: something was posted. The window arranges for
    // SessionEvents::runPending() to run on the session thread soon, whether it
    // idles in its own event loop or waits inside runEventsUntil.
    virtual void wake() = 0;
};

class SessionEvents {
public:
    using Clock = std::chrono::steady_clock;

    // The queue of the calling thread, made on first use and kept until the thread ends.
    static SessionEvents &ofThisThread();

    // Any thread: queues `work` for the owning thread and wakes it.
    void post(std::function<void()> work);
    // Owning thread: runs what has been posted so far, in order (work posted
    // while it runs waits for the next call).
    void runPending();
    // Owning thread, no window: sleeps until something is posted, `due` comes,
    // or interrupt() is called, whichever is first.
    void sleepUntil(Clock::time_point due);
    // Any thread: makes a sleepUntil in progress return.
    void interrupt();

    // Owning thread: the window whose events the waits keep running (none: no window).
    void setWindowEvents(WindowEvents *window);
    WindowEvents *windowEvents() const { return window_; }

private:
    std::mutex lock_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_; // under lock_
    bool interrupted_ = false;                // under lock_
    WindowEvents *window_ = nullptr;
};

} // namespace quorvex
