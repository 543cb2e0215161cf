#include "protocol/connect.h"

#include "link/timed_waits.h"

namespace quorvex {

namespace {
ConnectResult connectResultOf(HandshakeResult result)
{
    switch (result) {
    case HandshakeResult::Accepted:
        return ConnectResult::Accepted;
    case HandshakeResult::Refused:
        return ConnectResult::Refused;
    case HandshakeResult::ReopenFailed:
        return ConnectResult::ReopenFailed;
    case HandshakeResult::Ended:
        return ConnectResult::Ended;
    default:
        return ConnectResult::NoReply;
    }
}
} // namespace

Connection connectLink(DeviceLink &link, ParameterForm &form, const EnterAgain &enterAgain)
{
    link.state().connected = 1;
    // The first open has its own outcome and does not go through reopenPort.
    link.port().close();
    pumpWait(kReopenPauseMs);
    if (!link.alive())
        return {ConnectResult::Ended, {}};
    if (!link.port().open()) {
        link.markDisconnected();
        return {ConnectResult::OpenFailed, {}};
    }
    const Handshake handshake = runHandshakeExchanges(link, form, enterAgain);
    const Connection connection {link.alive() ? connectResultOf(handshake.result) : ConnectResult::Ended,
                                 handshake.parameters};
    if (connection.result == ConnectResult::Accepted)
        link.state().connected = 1;
    else if (connection.result != ConnectResult::Ended)
        link.markDisconnected();
    return connection;
}

} // namespace quorvex
