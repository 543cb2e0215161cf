#include "protocol/exchange.h"

#include "link/timed_waits.h"
#include "protocol/command_lines.h"
#include "protocol/gbk_text.h"
#include "protocol/text_helpers.h"
#include "shell/port_box.h"

namespace quorvex {

void sendCommand(Context &ctx, const QByteArray &line)
{
    ctx.window.sendBox()->writeText(fromGbk(line));
    ctx.window.receiveBox()->writeText(QString());
    ctx.port().send(line);
}

std::optional<QByteArray> awaitReply(Context &ctx)
{
    for (int poll = 0; poll < kReplyPolls; ++poll) {
        pumpWait(kReplyPollMs);
        if (!ctx.alive())
            return std::nullopt;
        if (ctx.link.frameReady == 1)
            return toGbk(ctx.window.receiveBox()->text());
    }
    return std::nullopt;
}

std::optional<QByteArray> exchangeLine(Context &ctx, const QByteArray &line)
{
    reopenPort(ctx);
    if (!ctx.alive())
        return std::nullopt;
    // Cleared after the pause, so a frame finished during it is not taken for the reply.
    ctx.link.frameReady = 0;
    sendCommand(ctx, line);
    return awaitReply(ctx);
}

bool isAccepted(const QByteArray &reply) { return findText(reply, kAcceptedWord, 1, false) != -1; }

bool isParameterReply(const QByteArray &reply) { return findText(reply, kCommandPrefix, 1, false) != -1; }

} // namespace quorvex
