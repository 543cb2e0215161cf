#pragma once
// The two waits of the system.
//
// pumpWait: the wait of every operator command. It pauses the UI thread while
// its events keep being dispatched (received bytes, published frames, clicks,
// edit-box changes, the port list), and returns no earlier than the duration on
// the monotonic clock. Runs on the thread that owns the session (the UI thread
// for the window); every thread has waits of its own. Always returns true.
//
// On the session's thread pumpWait runs SessionEvents::runPending() and the
// window's events (the WindowEvents hook of session_events.h) until the due
// time; without a window it sleeps on the session's queue in between, so a
// program without a window costs no processor time while it waits.
//
// spinWaitMicros: a busy wait on the monotonic high-resolution clock, used by
// the frame collector thread to time silence ticks; it neither sleeps nor yields.

#include <cstdint>

namespace quorvex {

// unit: 0 milliseconds, 1 seconds, 2 minutes, 3 hours; any other value counts
// steps of that many milliseconds. A duration of 0 or less returns at once.
bool pumpWait(std::int32_t duration, std::int64_t unit = 0);

// 0 or a negative count returns at once.
void spinWaitMicros(std::int32_t micros);

// Ends every pumpWait in progress on the calling thread and makes later ones
// there return at once, until resumePumpWaits() on that thread. The window uses
// this when it closes, so a procedure caught inside a wait unwinds at once
// instead of sleeping on behind a closed window; other threads wait on.
void interruptPumpWaits();
void resumePumpWaits();
bool pumpWaitsInterrupted();

} // namespace quorvex
