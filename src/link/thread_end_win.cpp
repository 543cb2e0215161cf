#include "link/thread_end.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <utility>
#include <vector>

namespace quorvex {

namespace {

using Ends = std::vector<std::pair<void (*)(void *), void *>>;

// Set by exit(): the main thread's objects are not ended while the statics
// they may use are being destroyed and the other threads are gone.
std::atomic<bool> g_processEnding{false};

void NTAPI runEnds(void *data)
{
    auto *ends = static_cast<Ends *>(data);
    if (!ends || g_processEnding)
        return;
    while (!ends->empty()) {
        const auto [end, object] = ends->back();
        ends->pop_back();
        end(object);
    }
    delete ends;
}

DWORD endsSlot()
{
    // The system runs the slot's callback as each thread exits, after the
    // C++ runtime's own thread clean-up.
    static const DWORD slot = [] {
        std::atexit([] { g_processEnding = true; });
        return FlsAlloc(runEnds);
    }();
    return slot;
}

} // namespace

void atThreadEnd(void (*end)(void *), void *object)
{
    const DWORD slot = endsSlot();
    if (slot == FLS_OUT_OF_INDEXES)
        return; // left to the system, as for the main thread
    auto *ends = static_cast<Ends *>(FlsGetValue(slot));
    if (!ends) {
        ends = new Ends;
        FlsSetValue(slot, ends);
    }
    ends->emplace_back(end, object);
}

} // namespace quorvex
