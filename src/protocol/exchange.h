#pragma once
// The exchange of one command line: reopen the port, clear frameReady, show and
// send the line, wait for one reply frame. Every command reopens the port first,
// even a working one: the device link is then always in a known state.
// The caller has disabled whatever could start a second command; runs on the
// session's thread, whose events keep being dispatched during every wait.

#include "protocol/device_link.h"

#include <optional>
#include <string>

namespace quorvex {

constexpr int kReopenPauseMs = 200;
constexpr int kReplyPollMs = 20;
constexpr int kReplyPolls = 100; // a missing reply costs about 2 s

// Closes the port, pauses 200 ms and opens it again with its current settings.
// A failed open shows "串口连接失败" and drops the link (markDisconnected);
// either way the caller goes on. Every exchange starts with it, and a port
// chosen while connected is moved with it.
void reopenPort(DeviceLink &link);
// The send box shows the line (CR LF included), the receive box is emptied, then
// the bytes go out; in this order, so the operator sees what left.
void sendCommand(DeviceLink &link, const std::string &line);
// Polls frameReady every 20 ms, at most 100 times; the reply is the receive
// box's text at the poll that found it set. Nothing when no frame came, or when
// the session ended meanwhile.
// `polls` other than 100 serves a program that waits a time of its own choosing
// for a free line's reply, in the same 20-ms steps.
std::optional<std::string> awaitReply(DeviceLink &link, int polls = kReplyPolls);
// The free line: reopenPort, then the send box's bytes (read only after the
// pause) with CR LF, the receive box emptied first; an empty box sends nothing.
// No reply is awaited.
void sendFreeLine(DeviceLink &link);
// reopenPort, frameReady := 0, sendCommand, awaitReply.
std::optional<std::string> exchangeLine(DeviceLink &link, const std::string &line);

bool isAccepted(const std::string &reply);       // holds "setting"
bool isParameterReply(const std::string &reply); // holds the command prefix

} // namespace quorvex
