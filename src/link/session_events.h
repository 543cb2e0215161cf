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
// framing's alive flag): the queue knows nothing of its items. Whoever posts
// keeps the queue's thread alive meanwhile: the port and the framing stop
// their threads before they are destroyed, on the session's thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace quorvex {

// What a window gives the waits so that its own events keep running while a
// command pauses. The Qt window runs its event loop; a Win32 window runs a
// MsgWaitForMultipleObjects / PeekMessage / DispatchMessage loop. A program
// without a window gives none: its waits sleep on the queue itself.
//
// What a hook must do:
//  - runEventsUntil(due), on the session's thread, sleeps in the window
//    system's own wait and dispatches the window's events until `due` on the
//    steady clock, and SessionEvents::runPending() of its queue whenever wake()
//    asked for it. It may return earlier (pumpWait checks the clock and calls
//    again) but must not return early over and over without sleeping: a window
//    that can run no more events (the application is quitting) calls
//    interruptPumpWaits() and returns, so the waits end instead of spinning.
//    It may be entered again from a handler it dispatches (a wait inside a
//    wait); each level ends on its own due time.
//  - Once pumpWaitsInterrupted() is true on the session's thread, every
//    runEventsUntil in progress there returns promptly, the outer ones too.
//    interruptPumpWaits() calls wake(), so the hook looks at the flag when it
//    handles that wake-up.
//  - wake(), from any thread, arranges for runPending() to run on the session's
//    thread soon, whether that thread idles in the window's own event loop or
//    waits inside runEventsUntil (Qt: a queued call to an object of the UI
//    thread). It comes with every post, so a hook folds the wakes that come
//    before its call has run into one. It must not call back into
//    SessionEvents itself: it runs under the queue's lock. Once
//    setWindowEvents has replaced the hook, wake() is not called on it again,
//    so it may then be destroyed.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    virtual void runEventsUntil(std::chrono::steady_clock::time_point due) = 0;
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
    // while it runs waits for the next call). A piece of work that dispatches
    // again (a wait inside it) runs the later pieces there, still in order.
    void runPending();
    // Owning thread, no window: sleeps until something is posted, `due` comes,
    // or interrupt() is called, whichever is first.
    void sleepUntil(Clock::time_point due);
    // Any thread: makes a sleepUntil in progress return, and wakes the window.
    void interrupt();

    // Owning thread: the window whose events the waits keep running (none: no window).
    void setWindowEvents(WindowEvents *window);
    WindowEvents *windowEvents() const { return window_; }

private:
    struct Item {
        std::uint64_t number;
        std::function<void()> work;
    };

    std::mutex lock_;
    std::condition_variable posted_;
    std::deque<Item> queue_;         // under lock_
    std::uint64_t nextNumber_ = 0;   // under lock_: the number of the next posted item
    bool interrupted_ = false;       // under lock_
    WindowEvents *window_ = nullptr; // written under lock_ by the owning thread
};

} // namespace quorvex
