#include "link/receive_framing.h"

#include "link/session_events.h"
#include "link/timed_waits.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>

namespace quorvex {

// A frame collector thread and whether its body has returned.
class CollectorThread {
public:
    template <typename Body>
    explicit CollectorThread(Body body)
        : thread_([this, body] {
              body();
              ended_.store(true);
          })
    {
    }
    ~CollectorThread() { join(); }
    bool hasEnded() const { return ended_.load(); }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<bool> ended_ {false};
    std::thread thread_; // last: starts once ended_ exists
};

ReceiveFraming::ReceiveFraming(LinkState &state, std::function<void(const std::string &)> publish,
                               std::function<bool()> inputPending, SilenceWait silenceWait)
    : state_(state),
      publish_(std::move(publish)),
      inputPending_(std::move(inputPending)),
      silenceWait_(silenceWait),
      events_(SessionEvents::ofThisThread()),
      alive_(std::make_shared<std::atomic<bool>>(true))
{
}

ReceiveFraming::~ReceiveFraming()
{
    stopCollectors();
    alive_->store(false);
}

bool ReceiveFraming::isCollectorRunning()
{
    std::lock_guard lock(state_.frameLock);
    return state_.collectorRunning;
}

void ReceiveFraming::onSerialByte(int value) { onSerialByte(value, std::chrono::steady_clock::now()); }

void ReceiveFraming::onSerialByte(int value, std::chrono::steady_clock::time_point arrivedAt)
{
    state_.frameReady = 0;
    std::lock_guard lock(state_.frameLock);
    // The line had been silent for the whole limit when this byte came, but the
    // collector has not taken its frame yet: it lost its processor (to another
    // program, or to the hypervisor) around the end of the silence. The frame
    // ended all the same, and this byte begins the next one; taking it here
    // keeps the two apart. Arrival times, not handling times, decide: a byte
    // that waited while this thread was busy belongs to the frame it came in.
    // Not when a sleeping collector found this byte waiting at the end of the
    // silence: it was in the driver's queue then, so the line was not silent,
    // however late the port's reader took it out.
    if (state_.collectorRunning && !state_.collectorStop.load() && !pendingSeen_
        && arrivedAt - lastByteAt_ >= std::chrono::microseconds(std::int64_t(state_.silenceLimit) * kSilenceTickMicros))
        takeFrameLocked();
    pendingSeen_ = false;
    lastByteAt_ = arrivedAt;
    state_.silenceTicks = 0;
    if (!state_.collectorRunning && !state_.collectorStop.load()) {
        state_.rxCount = 0;
        try {
            const std::uint64_t frame = framesTaken_;
            auto collector = std::make_shared<CollectorThread>([this, frame] { collectFrame(frame); });
            if (state_.collectorThread)
                replaced_.push_back(std::move(state_.collectorThread));
            state_.collectorThread = std::move(collector);
            state_.collectorRunning = true;
        } catch (const std::system_error &) {
            // No thread now: keep the byte, the next one starts a collector.
        }
        reapEndedCollectors();
    }
    if (state_.rxCount < kFrameCapacityBytes) {
        state_.rxBuffer[state_.rxCount] = std::uint8_t(value);
        ++state_.rxCount;
    }
    // A sleeping collector moves its deadline, or ends when this byte took its frame.
    if (silenceWait_ == SilenceWait::Sleep)
        byteCame_.notify_all();
}

void ReceiveFraming::collectFrame(std::uint64_t frame)
{
    if (silenceWait_ == SilenceWait::Sleep)
        sleepThroughSilence(frame);
    else
        spinThroughSilence(frame);
}

void ReceiveFraming::sleepThroughSilence(std::uint64_t frame)
{
    using Clock = std::chrono::steady_clock;
    const auto silence = std::chrono::microseconds(std::int64_t(state_.silenceLimit) * kSilenceTickMicros);
    std::unique_lock lock(state_.frameLock);
    for (;;) {
        // Taken by the byte that came after its silence, or shut down.
        if (framesTaken_ != frame || state_.collectorStop.load())
            return;
        // The deadline follows the last byte's arrival on the line: a byte
        // handled late does not stretch the silence, one that came early
        // enough keeps the frame open.
        if (Clock::now() < lastByteAt_ + silence) {
            byteCame_.wait_until(lock, lastByteAt_ + silence);
            continue;
        }
        // As with spinning: the line was silent only if no byte waits to be
        // handled. The look is made without the frame lock.
        lock.unlock();
        const bool pending = inputPending_ && inputPending_();
        lock.lock();
        if (framesTaken_ != frame || state_.collectorStop.load())
            return;
        pendingSeen_ = pending;
        if (!pending) {
            // A byte handled during the look has moved the deadline: sleep on.
            if (Clock::now() < lastByteAt_ + silence)
                continue;
            takeFrameLocked();
            return;
        }
        // The waiting byte's handler wakes this thread; the tick bounds the
        // wait for one that is dropped instead (a purge, a close).
        byteCame_.wait_for(lock, std::chrono::microseconds(kSilenceTickMicros));
    }
}

void ReceiveFraming::spinThroughSilence(std::uint64_t frame)
{
    using Clock = std::chrono::steady_clock;
    {
        std::lock_guard lock(state_.frameLock);
        state_.silenceTicks = 0;
    }
    const int limit = state_.silenceLimit;
    // Each tick falls due 4000 us after the one before on the monotonic clock,
    // not 4000 us after this thread came back from it: a collector that loses
    // its processor for a while (to another program, or to the hypervisor)
    // would otherwise stretch the silence by that while, and the frame would end
    // that much later. A byte restarts the count at the tick in progress and
    // the grid from the end of that tick, so a frame still ends no sooner than
    // silenceLimit - 1 whole ticks after its last byte, as without the grid.
    Clock::time_point tickDue = Clock::now();
    for (;;) {
        bool silent;
        {
            std::lock_guard lock(state_.frameLock);
            if (framesTaken_ != frame)
                return; // taken by the byte that came after its silence
            silent = state_.silenceTicks >= limit;
        }
        if (state_.collectorStop.load())
            return;
        // The silence this thread counted is the line's only when no byte is
        // waiting to be handled: one the port has read but the session's thread
        // has not handled yet (it was busy, or lost its processor) keeps the
        // frame open, and its handler restarts the count. The look is made
        // without the frame lock; a byte handled meanwhile shows in the count.
        if (silent && !(inputPending_ && inputPending_())) {
            std::lock_guard lock(state_.frameLock);
            if (framesTaken_ != frame)
                return;
            if (state_.silenceTicks >= limit) {
                if (!state_.collectorStop.load())
                    takeFrameLocked();
                return;
            }
            continue;
        }
        tickDue += std::chrono::microseconds(kSilenceTickMicros);
        // A tick already due (the thread came back late) passes at once.
        const auto left = std::chrono::ceil<std::chrono::microseconds>(tickDue - Clock::now()).count();
        spinWaitMicros(std::int32_t(std::min<std::int64_t>(left, kSilenceTickMicros)));
        std::lock_guard lock(state_.frameLock);
        // The ticks are the next frame's once this one has been taken.
        if (framesTaken_ != frame)
            return;
        // Still 0: a byte came during this tick, or it was the first one.
        if (state_.silenceTicks == 0)
            tickDue = Clock::now();
        // Past the limit only while a byte waits to be handled.
        if (state_.silenceTicks < limit)
            ++state_.silenceTicks;
    }
}

void ReceiveFraming::takeFrameLocked()
{
    std::string text;
    text.reserve(state_.rxCount);
    for (int i = 0; i < state_.rxCount; ++i) {
        if (state_.rxBuffer[std::size_t(i)] != 0)
            text.push_back(char(state_.rxBuffer[std::size_t(i)]));
    }
    state_.rxCount = 0;
    state_.collectorRunning = false;
    ++framesTaken_;
    // The text travels under a lock of ours and the session's thread is woken by
    // a posted call that carries nothing: this thread never waits for that one.
    // It joins the queue before the frame lock is let go, so frames are
    // published in the order they were taken, however long a collector is held
    // up after taking.
    {
        std::lock_guard handOver(handOverLock_);
        handedOver_.push_back(std::move(text)); // from here the bytes belong to the publishing thread alone
    }
    events_.post([this, alive = alive_] {
        // A frame whose hand-over is still queued when the framing is gone is dropped.
        if (alive->load())
            publishHandedOver();
    });
}

void ReceiveFraming::publishHandedOver()
{
    for (;;) {
        std::string text;
        {
            std::lock_guard lock(handOverLock_);
            if (handedOver_.empty())
                return;
            text = std::move(handedOver_.front());
            handedOver_.pop_front();
        }
        // The text is in the box before frameReady reads 1.
        if (publish_)
            publish_(text);
        state_.frameReady = 1;
    }
}

void ReceiveFraming::reapEndedCollectors()
{
    std::erase_if(replaced_, [](const std::shared_ptr<CollectorThread> &c) { return c->hasEnded(); });
}

void ReceiveFraming::stopCollectors()
{
    state_.collectorStop.store(true);
    {
        // Under the lock: a sleeping collector either saw the flag or is asleep
        // and gets the wake.
        std::lock_guard lock(state_.frameLock);
    }
    byteCame_.notify_all();
    for (auto &collector : replaced_)
        collector->join();
    replaced_.clear();
    if (state_.collectorThread) {
        state_.collectorThread->join();
        state_.collectorThread.reset();
    }
}

} // namespace quorvex
