#pragma once
// Receive framing: gathers the bytes the serial port announces into frames that
// end by silence. Each frame has a collector thread of its own, started by the
// frame's first byte; once no byte has come for silenceLimit ticks of 4 ms the
// collector takes the frame and hands its text to the UI thread, which shows it
// (through the publish callback: the receive box) and then sets frameReady := 1.
// Where a frame ends is decided by the line, not by how promptly this process
// runs: a byte that arrived after the whole silence begins a new frame even
// when the frame's collector, held up by the scheduler, has not taken it yet
// (the byte's handler takes it then), and frames are published in the order
// taken. Arrival is when the port's reader thread read the byte.
//
// Frames hold at most 250 bytes; later bytes are dropped but keep the frame
// open. NUL bytes add nothing to the text. Collectors that a newer one replaced
// have already taken their frame; they are kept until they end, so no thread
// outlives this object and none posts into a destroyed one.
//
// Silence is what the line did, not what this process saw: before a frame ends
// on silence the collector asks `inputPending` once more (the port's driver
// queue and the bytes on their way to the session's thread), and a byte that
// has arrived but not been handled yet keeps the frame open.
//
// The hand-over is posted to the SessionEvents of the thread that made the
// framing; publish runs there.
//
// How a collector passes the silence is its owner's choice (SilenceWait). The
// window's collectors spin on the high-resolution clock, tick by tick. A
// program without a window has its collectors sleep until the silence is due
// (the last byte's arrival + silenceLimit ticks), woken by every byte, so a
// session that waits for replies costs next to no processor time; the frame
// still ends no sooner than silenceLimit - 1 ticks after its last byte and
// within a few ms of the full silence, and the last look at inputPending stays.
// A sleeping collector leaves silenceTicks alone: its deadline is the arrival
// time of the last byte.
//
// Not handled here: a collector thread that cannot be started. The bytes stay
// in the buffer and the next byte tries again.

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
    // A sleeping collector waits on it with state_.frameLock; every byte, a
    // frame taken by a byte and the stop wake it.
    std::condition_variable byteCame_;
    std::mutex handOverLock_;
    std::deque<std::string> handedOver_; // taken frames on their way to the UI thread, under handOverLock_
};

} // namespace quorvex
