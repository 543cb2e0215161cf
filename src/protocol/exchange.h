#pragma once
// The exchange of one command line: reopen the port, clear frameReady, show and
// send the line, wait for one reply frame. Every command reopens the port first,
// even a working one: the device link is then always in a known state.
// The caller has disabled whatever could start a second command; runs on the
// session's thread, whose events keep being dispatched during every wait.

#include "protocol/device_link.h"

#include <functional>
#include <string>

namespace quorvex {

constexpr int kReopenPauseMs = 200;
constexpr int kReplyPollMs = 20;
constexpr int kReplyPolls = 100; // a missing reply costs about 2 s

enum class ReopenResult {
    Reopened,
    Failed, // "串口连接失败" was shown and the link dropped
    Ended,  // the session ended during the pause or the message
};

// What an exchange came to.
enum class ExchangeResult {
    Reply,        // a frame came
    NoReply,      // none within the polls
    ReopenFailed, // the reopen failed; the line still went to the closed port and the polls ran out
    Ended,        // the session ended meanwhile
};

struct Exchange {
    ExchangeResult result = ExchangeResult::NoReply;
    std::string reply; // Reply: the receive box's bytes at the poll that found frameReady set
    bool replied() const { return result == ExchangeResult::Reply; }
};

// The line an exchange sends, read once the reopen pause is over, so that a
// change made during the pause (an edited parameter) still goes out.
using LineSource = std::function<std::string()>;

// Closes the port, pauses 200 ms and opens it again with its current settings.
// A failed open shows "串口连接失败" and drops the link (markDisconnected).
// Every exchange starts with it, and a port chosen while connected is moved with it.
ReopenResult reopenPort(DeviceLink &link);
// The send box shows the line (CR LF included), the receive box is emptied, then
// the bytes go out; in this order, so the operator sees what left.
void sendCommand(DeviceLink &link, const std::string &line);
// Polls frameReady every 20 ms, at most `polls` times (100: about 2 s; a
// program may wait a time of its own for a free line's reply); a Reply, a
// NoReply or Ended.
Exchange awaitReply(DeviceLink &link, int polls = kReplyPolls);
// The free line: reopenPort, then the send box's bytes (read only after the
// pause) with CR LF, the receive box emptied first; an empty box sends nothing.
// No reply is awaited.
ReopenResult sendFreeLine(DeviceLink &link);
// reopenPort, frameReady := 0, sendCommand(line()), awaitReply(polls). A
// failed reopen does not shorten the exchange: the window's timing and boxes
// stay those of a line without a reply.
Exchange exchange(DeviceLink &link, const LineSource &line, int polls = kReplyPolls);
Exchange exchange(DeviceLink &link, const std::string &line, int polls = kReplyPolls);

bool isAccepted(const std::string &reply);       // holds "setting"
bool isParameterReply(const std::string &reply); // holds the command prefix

} // namespace quorvex
