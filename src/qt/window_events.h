#pragma once
// The Qt window's hook for the waits of the core (WindowEvents, see
// link/session_events.h): while a command pauses in pumpWait, the UI thread
// runs Qt's event loop, so clicks, typing, the port list and the message box
// keep working; work that the serial port's reader thread or a frame collector
// posts to the UI thread's SessionEvents is run from that loop too, in the
// window's idle loop as well as inside a wait.
//
// Make it on the UI thread. While it lives it is the window hook of that
// thread's SessionEvents; the one it replaced comes back when it is destroyed
// (hooks are made and destroyed in nested order).

#include "link/session_events.h"

#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>

namespace quorvex::qt {

class WindowEvents;

// Lives on the UI thread; a queued call to runPosted, invoked by name, runs
// the UI thread's queue there. By name, so the call carries no functor that a
// thread checker would see written on one thread and read on another: Qt's
// queue orders it, in code the checker cannot see.
class WakeReceiver : public QObject {
    Q_OBJECT
public:
    explicit WakeReceiver(WindowEvents &events) : events_(events) {}
    Q_INVOKABLE void runPosted();

private:
    WindowEvents &events_;
};

class WindowEvents : public quorvex::WindowEvents {
public:
    WindowEvents();
    ~WindowEvents() override;
    WindowEvents(const WindowEvents &) = delete;
    WindowEvents &operator=(const WindowEvents &) = delete;

    // Runs a QEventLoop until `due` on the steady clock (a kernel timer on the
    // monotonic clock wakes it on time), or until the waits are interrupted.
    void runEventsUntil(std::chrono::steady_clock::time_point due) override;
    // Any thread: a queued call on the UI thread runs SessionEvents::runPending()
    // there (several wakes before it runs make one call).
    void wake() override;

    // Ends every runEventsUntil in progress on the UI thread at once.
    void quitRunningWaits();

private:
    friend class WakeReceiver;
    void runPosted();

    SessionEvents &events_; // the UI thread's, taken when made: wake() comes from other threads
    quorvex::WindowEvents *replaced_;
    WakeReceiver receiver_ {*this}; // lives on the UI thread; queued calls to it run there
    std::atomic<bool> wakePending_ {false};
    QList<QPointer<QEventLoop>> runningWaits_; // UI thread only
};

} // namespace quorvex::qt
