/*
 * Runs the query and set exchanges; a reply is returned even when it holds no parameters, so only
 * silence or an ended session gives nothing.
 */
#include "protocol/parameter_exchanges.h"

#include "protocol/command_lines.h"
#include "protocol/exchange.h"
#include "protocol/parameter_record.h"

namespace quorvex {

std::optional<std::string> exchangeQuery(DeviceLink &link, ParameterForm &form)
{
    const std::optional<std::string> reply = exchangeLine(link, kQueryLine);
    if (reply && link.alive() && isParameterReply(*reply))
        parseParameterReply(form, *reply);
    return reply;
}

std::optional<std::string> exchangeSetLine(DeviceLink &link, const ParameterForm &form)
{
    // exchangeLine would need the finished line before its pause, so its steps are repeated here.
    reopenPort(link);
    if (!link.alive())
        return std::nullopt;
    // Cleared after the pause, as in every exchange.
    link.state().frameReady = 0;
    sendCommand(link, buildSetLine(form));
    return awaitReply(link);
}

} // namespace quorvex
