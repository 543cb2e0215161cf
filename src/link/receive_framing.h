#pragma once
// Receive framing: the port's bytes become frames that end by silence. A
// frame's first byte starts a collector thread; once no byte has come for
// silenceLimit ticks of 4 ms (timed from when the reader thread read each
// byte, and after one more look at `inputPending`) the collector posts the
// frame to the SessionEvents of the thread that made the framing, which
// publishes it (the receive box) and sets frameReady := 1. A byte that came
// after the whole silence begins a new frame even if its collector is late,
// unless a sleeping collector found it waiting in the driver's queue at the
// end of the silence; frames are published in the order taken.
//
// A frame holds at most 250 bytes (later ones are dropped but keep it open);
// NUL bytes add nothing. Replaced collectors are kept until they end, so no
// thread outlives this object. SilenceWait says how a collector passes the
// silence: the window's spin tick by tick, a windowless session's sleep until
// the silence is due (ending it no sooner than silenceLimit - 1 ticks after
// the last byte). A collector thread that cannot be started leaves the bytes
// in the buffer for the next byte to try again.

#include "link/link_state.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorvex {

constexpr int kSilenceTickMicros = 4000;

enum class SilenceWait {
    Spin,  // busy ticks of 4 ms on the high-resolution clock (the window)
    Sleep, // a timed wait until the silence is due, woken by each byte (no window)
};

class SessionEvents;

class ReceiveFraming {
public:
    // publish runs on the session's thread with each finished frame's bytes
    // (GBK, no NUL). inputPending (any thread; may be empty) tells whether bytes
    // have arrived that onSerialByte has not been given yet.
    ReceiveFraming(LinkState &state, std::function<void(const std::string &)> publish,
                   std::function<bool()> inputPending = {}, SilenceWait silenceWait = SilenceWait::Spin);
    ~ReceiveFraming(); // stops and joins every collector
    ReceiveFraming(const ReceiveFraming &) = delete;
    ReceiveFraming &operator=(const ReceiveFraming &) = delete;

    // The handler of the port's byte notification; UI thread. `arrivedAt` is
    // when the byte came off the line (SerialPortService::byteArrivedAt);
    // without it, now.
    void onSerialByte(int value);
    void onSerialByte(int value, std::chrono::steady_clock::time_point arrivedAt);
    // Shutdown: collectorStop := true, then waits for every collector to end
    // (about one tick at most) and lets collectorThread go.
    void stopCollectors();

    bool isCollectorRunning();
    SilenceWait silenceWait() const { return silenceWait_; }

private:
    // The body of the collector of the frame that `frame` frames were taken before.
    void collectFrame(std::uint64_t frame);
    void spinThroughSilence(std::uint64_t frame);
    void sleepThroughSilence(std::uint64_t frame);
    // Takes the frame being gathered and queues it for publication; under frameLock.
    void takeFrameLocked();
    void publishHandedOver();
    void reapEndedCollectors();

    LinkState &state_;
    std::function<void(const std::string &)> publish_;
    std::function<bool()> inputPending_;
    const SilenceWait silenceWait_;
    SessionEvents &events_;
    std::shared_ptr<std::atomic<bool>> alive_; // false once destroyed: a posted hand-over then does nothing
    std::vector<std::shared_ptr<CollectorThread>> replaced_; // UI thread only
    // Under state_.frameLock: when the last byte arrived, and how many frames
    // have been taken, by which a collector tells whether its frame is still open.
    std::chrono::steady_clock::time_point lastByteAt_;
    std::uint64_t framesTaken_ = 0;
    // Under state_.frameLock: a sleeping collector found input waiting at the
    // end of the silence, and no byte has been handled since. That byte belongs
    // to the open frame however late the reader took it out of the driver's queue.
    bool pendingSeen_ = false;
    // A sleeping collector waits on it with state_.frameLock; every byte, a
    // frame taken by a byte and the stop wake it.
    std::condition_variable byteCame_;
    std::mutex handOverLock_;
    std::deque<std::string> handedOver_; // taken frames on their way to the UI thread, under handOverLock_
};

} // namespace quorvex
