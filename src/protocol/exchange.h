#pragma once
// The exchange of one command line: reopen the port, clear frameReady, show and
// send the line, wait for one reply frame. Every command reopens the port first,
// even a working one: the device link is then always in a known state.
// The caller has disabled the action buttons; runs on the UI thread.

#include "shell/context.h"
#include "shell/port_box.h" // reopenPort, the first step of every exchange

#include <QByteArray>

#include <optional>

namespace quorvex {

constexpr int kReplyPollMs = 20;
constexpr int kReplyPolls = 100; // a missing reply costs about 2 s

// The send box shows the line (CR LF included), the receive box is emptied, then
// the bytes go out; in this order, so the operator sees what left.
void sendCommand(Context &ctx, const QByteArray &line);
// Polls frameReady every 20 ms, at most 100 times; the reply is the receive
// box's text at the poll that found it set. Nothing when no frame came, or when
// the window closed meanwhile.
std::optional<QByteArray> awaitReply(Context &ctx);
// reopenPort, frameReady := 0, sendCommand, awaitReply.
std::optional<QByteArray> exchangeLine(Context &ctx, const QByteArray &line);

bool isAccepted(const QByteArray &reply);       // holds "setting"
bool isParameterReply(const QByteArray &reply); // holds the command prefix

} // namespace quorvex
