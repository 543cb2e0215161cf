/*
 * Runs the connect's line exchanges in a fixed order over one link; only the enter-settings step
 * can repeat, and a missing version reply ends the run.
 */
#include "protocol/handshake.h"

#include "protocol/command_lines.h"
#include "protocol/exchange.h"
#include "protocol/parameter_exchanges.h"

namespace quorvex {

int runHandshakeExchanges(DeviceLink &link, ParameterForm &form, const EnterAgain &enterAgain)
{
    for (;;) {
        const std::optional<std::string> settings = exchangeLine(link, kEnterSettingsLine);
        const int result = !settings ? kHandshakeNoReply : !isAccepted(*settings) ? kHandshakeRefused : kHandshakeAccepted;
        if (result == kHandshakeAccepted)
            break;
        // An empty callback would throw if called, and an ended session must not be asked to
        // retry, so both are tested before enterAgain runs.
        if (!enterAgain || !link.alive() || !enterAgain(result))
            return result;
    }

    const std::optional<std::string> version = exchangeLine(link, kVersionLine);
    if (!version)
        return kHandshakeNoReply;
    link.surface().showVersion(*version);

    // The parameters are a courtesy of the connect: without them it still succeeds.
    exchangeQuery(link, form);
    return link.alive() ? kHandshakeAccepted : kHandshakeNoReply;
}

} // namespace quorvex
