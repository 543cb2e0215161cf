#pragma once
// LinkState: the one record of link state, a single instance for the whole run
// (made by the application before its window, handed to every procedure).
//
// Who may touch what:
//  - connected, frameReady and collectorThread: the UI thread only.
//  - rxBuffer, rxCount, silenceTicks and collectorRunning: only under frameLock
//    (the UI thread stores bytes, a frame collector thread counts the silence).
//  - silenceLimit: written once before the port can first open; read unlocked.
//  - collectorStop: atomic; set once at shutdown and never cleared.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace quorvex {

class CollectorThread;

constexpr int kFrameCapacityBytes = 250;
constexpr int kSilenceLimitTicks = 20; // 20 ticks of 4 ms: 80 ms of silence end a frame

struct LinkState {
    int connected = 0;  // 1 from the click that starts a connect until the link is dropped
    int frameReady = 0; // 1 when a frame has been published since the flag was last cleared

    std::mutex frameLock;
    std::array<std::uint8_t, kFrameCapacityBytes> rxBuffer {}; // never cleared; the first rxCount bytes count
    std::uint8_t rxCount = 0;
    int silenceTicks = 0;
    bool collectorRunning = false;

    std::shared_ptr<CollectorThread> collectorThread; // the newest frame collector, or none
    int silenceLimit = 0;
    std::atomic<bool> collectorStop {false};
};

} // namespace quorvex
