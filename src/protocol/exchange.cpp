#include "protocol/exchange.h"

#include "link/timed_waits.h"
#include "protocol/command_lines.h"
#include "protocol/messages.h"
#include "text/text_helpers.h"

namespace quorvex {

ReopenResult reopenPort(DeviceLink &link)
{
    link.port().close();
    pumpWait(kReopenPauseMs);
    if (!link.alive())
        return ReopenResult::Ended;
    if (link.port().open())
        return ReopenResult::Reopened;
    link.surface().showMessage(message::portReopenFailed);
    if (!link.alive())
        return ReopenResult::Ended;
    link.markDisconnected();
    return ReopenResult::Failed;
}

void sendCommand(DeviceLink &link, const std::string &line)
{
    link.surface().showSentLine(line);
    link.surface().clearReply();
    link.port().send(line);
}

Exchange awaitReply(DeviceLink &link, int polls)
{
    for (int poll = 0; poll < polls; ++poll) {
        pumpWait(kReplyPollMs);
        if (!link.alive())
            return {ExchangeResult::Ended, {}};
        if (link.state().frameReady == 1)
            return {ExchangeResult::Reply, link.surface().replyText()};
    }
    return {ExchangeResult::NoReply, {}};
}

ReopenResult sendFreeLine(DeviceLink &link)
{
    const ReopenResult reopen = reopenPort(link);
    if (reopen == ReopenResult::Ended)
        return reopen;
    // The bytes of the line the system last showed there, or the operator's text as GBK.
    const std::string text = link.surface().sendText();
    if (text.empty())
        return reopen;
    link.surface().clearReply();
    link.port().send(text + kLineEnd);
    return reopen;
}

Exchange exchange(DeviceLink &link, const LineSource &line, int polls)
{
    const ReopenResult reopen = reopenPort(link);
    if (reopen == ReopenResult::Ended)
        return {ExchangeResult::Ended, {}};
    // Cleared after the pause, so a frame finished during it is not taken for the reply.
    link.state().frameReady = 0;
    sendCommand(link, line());
    Exchange reply = awaitReply(link, polls);
    if (reopen == ReopenResult::Failed && reply.result != ExchangeResult::Ended)
        reply.result = ExchangeResult::ReopenFailed;
    return reply;
}

Exchange exchange(DeviceLink &link, const std::string &line, int polls)
{
    return exchange(link, [&line] { return line; }, polls);
}

bool isAccepted(const std::string &reply) { return findText(reply, kAcceptedWord, 1, false) != -1; }

bool isParameterReply(const std::string &reply) { return findText(reply, kCommandPrefix, 1, false) != -1; }

} // namespace quorvex
