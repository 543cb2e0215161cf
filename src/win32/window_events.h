#pragma once
// The Win32 window's hook for the waits of the core (WindowEvents, see
// link/session_events.h). While a command pauses in pumpWait the UI thread
// sleeps in MsgWaitForMultipleObjects on a waitable timer that is due at the
// end of the wait, and dispatches its messages whenever new input comes, so
// clicks, typing, the port list and the message box keep working. Work that the
// serial port's reader thread or a frame collector posts to the UI thread's
// SessionEvents wakes it through a private message to a message-only window of
// its own; that message runs SessionEvents::runPending() wherever the thread
// dispatches it: inside a wait, in the main loop, or in a message box's loop.
//
// Make it on the UI thread. While it lives it is the window hook of that
// thread's SessionEvents; the one it replaced comes back when it is destroyed.

#include "link/session_events.h"
#include "win32/windows_headers.h"

#include <atomic>
#include <chrono>
#include <functional>

namespace quorvex::win32 {

class WindowEvents : public quorvex::WindowEvents {
public:
    WindowEvents();
    ~WindowEvents() override;
    WindowEvents(const WindowEvents &) = delete;
    WindowEvents &operator=(const WindowEvents &) = delete;

    // How a message is dispatched (the main window's keyboard navigation
    // first); without it, TranslateMessage and DispatchMessageW.
    void setDispatcher(std::function<void(MSG &)> dispatch) { dispatch_ = std::move(dispatch); }

    // Dispatches the thread's messages until `due` on the steady clock, or
    // until the waits are interrupted.
    void runEventsUntil(std::chrono::steady_clock::time_point due) override;
    // Any thread: posts the private message (several wakes before it runs make one).
    void wake() override;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void runPosted();
    // Dispatches what is waiting; false once WM_QUIT came (it is left for the main loop).
    bool dispatchWaiting();

    SessionEvents &events_; // the UI thread's, taken when made: wake() comes from other threads
    quorvex::WindowEvents *replaced_;
    HWND receiver_ = nullptr; // message-only window
    std::atomic<bool> wakePending_ {false};
    std::function<void(MSG &)> dispatch_;
    bool quitSeen_ = false;
};

} // namespace quorvex::win32
