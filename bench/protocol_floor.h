#pragma once
// The floor the protocol sets for a command, as the benchmarks count it: the
// pauses, the polls and the silence a command must wait whatever the code does,
// and the wire time of the bytes at 9600 baud 8N1. Kept apart from the code
// under test on purpose: a reference that agrees with the code only by copying
// it would measure nothing.

#include "devsim/device_server.h"

#include <chrono>
#include <cmath>
#include <memory>

namespace bench {

constexpr double kByteMs = 10.0 * 1000.0 / 9600.0; // 8N1: start bit, 8 data bits, stop bit
constexpr double kPauseMs = 200.0;
constexpr double kSilenceMs = 80.0;
constexpr double kPollMs = 20.0;

inline double wireMs(qsizetype bytes) { return double(bytes) * kByteMs; }
// An exchange finds its reply at the first poll at or after the frame's end.
inline double toPolls(double msAfterSend) { return std::ceil(msAfterSend / kPollMs - 1e-9); }
// One exchange: the reopen pause, then the polls until the frame of `replyBytes`
// that answers a line of `lineBytes` has ended.
inline double exchangeFloorMs(qsizetype lineBytes, qsizetype replyBytes)
{
    return kPauseMs + toPolls(wireMs(lineBytes) + wireMs(replyBytes) + kSilenceMs) * kPollMs;
}

// The pseudo-terminal hands the tool's line to the device the moment it is
// written; a real line at 9600 baud delivers its last byte only after its wire
// time. The device therefore answers that much later here (rounded up to whole
// milliseconds, which the floor does not count), so the link is as slow as the
// line it stands for in both directions.
inline void paceLinesAtWireSpeed(quorvex::devsim::DeviceServer &device, quorvex::devsim::DeviceOptions options)
{
    namespace devsim = quorvex::devsim;
    auto model = std::make_shared<devsim::DeviceModel>(devsim::Clock::now(), options);
    device.setOverride([model](const std::string &line) -> std::optional<devsim::Reply> {
        devsim::Reply reply = model->answer(line, devsim::Clock::now());
        if (!reply.empty())
            reply[0].delay += std::chrono::milliseconds(qint64(std::ceil(wireMs(qsizetype(line.size())))));
        return reply;
    });
}

} // namespace bench
