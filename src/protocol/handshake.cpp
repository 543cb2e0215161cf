#include "protocol/handshake.h"

#include "protocol/command_lines.h"
#include "protocol/parameter_exchanges.h"

namespace quorvex {

namespace {
HandshakeResult failureOf(const Exchange &exchange)
{
    switch (exchange.result) {
    case ExchangeResult::ReopenFailed:
        return HandshakeResult::ReopenFailed;
    case ExchangeResult::Ended:
        return HandshakeResult::Ended;
    default:
        return HandshakeResult::NoReply;
    }
}
} // namespace

Handshake runHandshakeExchanges(DeviceLink &link, ParameterForm &form, const EnterAgain &enterAgain)
{
    for (;;) {
        const Exchange settings = exchange(link, kEnterSettingsLine);
        const HandshakeResult result = !settings.replied()       ? failureOf(settings)
                                     : !isAccepted(settings.reply) ? HandshakeResult::Refused
                                                                   : HandshakeResult::Accepted;
        if (result == HandshakeResult::Accepted)
            break;
        if (!enterAgain || result == HandshakeResult::Ended || !link.alive() || !enterAgain(result))
            return {result, {}};
    }

    const Exchange version = exchange(link, kVersionLine);
    if (!version.replied())
        return {failureOf(version), {}};
    link.surface().showVersion(version.reply);

    // The parameters are a courtesy of the connect: without them it still succeeds.
    Handshake handshake {HandshakeResult::Accepted, exchangeQuery(link, form)};
    if (!link.alive())
        handshake.result = HandshakeResult::Ended;
    return handshake;
}

} // namespace quorvex
