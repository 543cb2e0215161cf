#include "protocol/exchange.h"

#include "link/timed_waits.h"
#include "protocol/command_lines.h"
#include "protocol/messages.h"
#include "text/text_helpers.h"

namespace quorvex {

void reopenPort(DeviceLink &link)
{
    link.port().close();
    pumpWait(kReopenPauseMs);
    if (!link.alive())
        return;
    if (!link.port().open()) {
        link.surface().showMessage(message::portReopenFailed);
        if (link.alive())
            link.markDisconnected();
    }
}

void sendCommand(DeviceLink &link, const std::string &line)
{
    link.surface().showSentLine(line);
    link.surface().clearReply();
    link.port().send(line);
}

std::optional<std::string> awaitReply(DeviceLink &link, int polls)
{
    for (int poll = 0; poll < polls; ++poll) {
        pumpWait(kReplyPollMs);
        if (!link.alive())
            return std::nullopt;
        if (link.state().frameReady == 1)
            return link.surface().replyText();
    }
    return std::nullopt;
}

void sendFreeLine(DeviceLink &link)
{
    reopenPort(link);
    if (!link.alive())
        return;
    // The bytes of the line the system last showed there, or the operator's text as GBK.
    const std::string text = link.surface().sendText();
    if (text.empty())
        return;
    link.surface().clearReply();
    link.port().send(text + kLineEnd);
}

std::optional<std::string> exchangeLine(DeviceLink &link, const std::string &line)
{
    reopenPort(link);
    if (!link.alive())
        return std::nullopt;
    // Cleared after the pause, so a frame finished during it is not taken for the reply.
    link.state().frameReady = 0;
    sendCommand(link, line);
    return awaitReply(link);
}

bool isAccepted(const std::string &reply) { return findText(reply, kAcceptedWord, 1, false) != -1; }

bool isParameterReply(const std::string &reply) { return findText(reply, kCommandPrefix, 1, false) != -1; }

} // namespace quorvex
