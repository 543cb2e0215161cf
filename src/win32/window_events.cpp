#include "win32/window_events.h"

#include "link/timed_waits.h"

#include <cstdint>

namespace quorvex::win32 {

namespace {

const wchar_t kReceiverClass[] = L"QuorvexSessionEvents";
constexpr UINT kRunPostedMessage = WM_APP + 100;
// A timer whose due time is not rounded up to the system's clock tick
// (Windows 10 1803 and later); without it the plain timer serves.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

HANDLE makeTimer()
{
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!timer)
        timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    return timer;
}

} // namespace

WindowEvents::WindowEvents() : events_(SessionEvents::ofThisThread()), replaced_(events_.windowEvents())
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW kind {};
    kind.cbSize = sizeof kind;
    kind.lpfnWndProc = &WindowEvents::procedure;
    kind.hInstance = instance;
    kind.lpszClassName = kReceiverClass;
    RegisterClassExW(&kind); // fails harmlessly when already registered
    receiver_ = CreateWindowExW(0, kReceiverClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (receiver_)
        SetWindowLongPtrW(receiver_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    events_.setWindowEvents(this);
}

WindowEvents::~WindowEvents()
{
    // Under the queue's lock: once this returns no thread is inside wake().
    events_.setWindowEvents(replaced_);
    if (receiver_)
        DestroyWindow(receiver_);
}

LRESULT CALLBACK WindowEvents::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRunPostedMessage) {
        if (auto *self = reinterpret_cast<WindowEvents *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            self->runPosted();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void WindowEvents::wake()
{
    if (!receiver_ || wakePending_.exchange(true))
        return;
    if (!PostMessageW(receiver_, kRunPostedMessage, 0, 0))
        wakePending_ = false;
}

void WindowEvents::runPosted()
{
    // Cleared first: work posted while this runs wakes the thread again.
    wakePending_ = false;
    events_.runPending();
}

bool WindowEvents::dispatchWaiting()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Left for the main loop, which ends on it.
            PostQuitMessage(int(message.wParam));
            quitSeen_ = true;
            return false;
        }
        if (dispatch_) {
            dispatch_(message);
        } else {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (pumpWaitsInterrupted())
            return true;
    }
    return true;
}

void WindowEvents::runEventsUntil(std::chrono::steady_clock::time_point due)
{
    using namespace std::chrono;
    const auto left = duration_cast<nanoseconds>(due - steady_clock::now()).count();
    if (left <= 0 || pumpWaitsInterrupted())
        return;
    HANDLE timer = makeTimer();
    // A relative due time in 100-nanosecond steps, rounded up so the timer is never early.
    LARGE_INTEGER dueTime;
    dueTime.QuadPart = -std::int64_t((left + 99) / 100);
    if (!timer || !SetWaitableTimer(timer, &dueTime, 0, nullptr, nullptr, FALSE)) {
        // No timer: dispatch what is there and let the caller look at the clock
        // again after a short sleep, so the wait neither spins nor hangs.
        if (timer)
            CloseHandle(timer);
        dispatchWaiting();
        MsgWaitForMultipleObjectsEx(0, nullptr, 1, 0xFF, MWMO_INPUTAVAILABLE);
        return;
    }
    for (;;) {
        if (quitSeen_) {
            // After WM_QUIT no message is dispatched any more: the wait sleeps out its time.
            WaitForSingleObject(timer, INFINITE);
            break;
        }
        // Wakes for the timer or for input of any kind (keys, mouse, posted and
        // sent messages, timers, paint, hot keys), also input already waiting.
        const DWORD woke = MsgWaitForMultipleObjectsEx(1, &timer, INFINITE, 0xFF, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0)
            break;
        if (woke != WAIT_OBJECT_0 + 1) {
            // The wait failed: the caller looks at the clock and calls again.
            Sleep(1);
            break;
        }
        dispatchWaiting();
        if (pumpWaitsInterrupted() || steady_clock::now() >= due)
            break;
    }
    CloseHandle(timer);
}

} // namespace quorvex::win32
