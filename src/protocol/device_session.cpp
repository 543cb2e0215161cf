#include "protocol/device_session.h"

#include "link/timed_waits.h"
#include "protocol/command_lines.h"
#include "protocol/exchange.h"
#include "protocol/handshake.h"
#include "protocol/parameter_exchanges.h"

namespace quorvex {

// Without a window nothing needs the collector's spin: it sleeps through the
// silence, so a session that waits for a device costs next to no processor time.
DeviceSession::DeviceSession() : link_(surface_, SilenceWait::Sleep)
{
    resumePumpWaits(); // a session ended earlier on this thread interrupted its waits
    link_.applyStartUpSettings();
}

ConnectResult DeviceSession::connect(const EnterAgain &enterAgain)
{
    LinkState &state = link_.state();
    state.connected = 1;
    // The first open has its own outcome and does not go through reopenPort.
    link_.port().close();
    pumpWait(kReopenPauseMs);
    if (!link_.alive())
        return ConnectResult::NoReply;
    if (!link_.port().open()) {
        link_.markDisconnected();
        state.frameReady = 1;
        return ConnectResult::OpenFailed;
    }
    const int result = runHandshakeExchanges(link_, form_, enterAgain);
    if (result == kHandshakeAccepted && link_.alive()) {
        state.connected = 1;
        return ConnectResult::Accepted;
    }
    dropAfterFailure();
    return result == kHandshakeRefused ? ConnectResult::Refused : ConnectResult::NoReply;
}

std::optional<std::string> DeviceSession::readParameters()
{
    const std::optional<std::string> reply = exchangeQuery(link_, form_);
    if (!reply)
        dropAfterFailure();
    return reply;
}

std::optional<std::string> DeviceSession::writeParameters()
{
    const std::optional<std::string> reply = exchangeSetLine(link_, form_);
    if (!reply)
        dropAfterFailure();
    return reply;
}

void DeviceSession::disconnect()
{
    link_.state().connected = 0;
    exchangeLine(link_, kWorkingLine);
    link_.markDisconnected();
}

void DeviceSession::sendFreeLine(const std::string &text)
{
    surface_.setSendText(text);
    quorvex::sendFreeLine(link_);
}

void DeviceSession::end()
{
    surface_.end();
    interruptPumpWaits();
}

void DeviceSession::dropAfterFailure()
{
    link_.markDisconnected();
    link_.state().frameReady = 1;
}

} // namespace quorvex
