#include "protocol/device_session.h"

#include "link/timed_waits.h"
#include "protocol/command_lines.h"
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
    const Connection connection = connectLink(link_, form_, enterAgain);
    connectQuery_ = connection.parameters;
    if (connection.result == ConnectResult::Ended)
        link_.markDisconnected();
    if (connection.result != ConnectResult::Accepted)
        link_.state().frameReady = 1;
    return connection.result;
}

Exchange DeviceSession::exchange(const LineSource &line)
{
    const Exchange reply = quorvex::exchange(link_, line);
    if (!reply.replied())
        dropAfterFailure();
    return reply;
}

Exchange DeviceSession::readParameters()
{
    const Exchange reply = exchangeQuery(link_, form_);
    if (!reply.replied())
        dropAfterFailure();
    return reply;
}

Exchange DeviceSession::writeParameters() { return exchange(setLineFrom(form_)); }

Exchange DeviceSession::disconnect(int polls)
{
    link_.state().connected = 0;
    const Exchange reply = quorvex::exchange(link_, kWorkingLine, polls);
    link_.markDisconnected();
    return reply;
}

ReopenResult DeviceSession::sendFreeLine(const std::string &text)
{
    surface_.setSendText(text);
    return quorvex::sendFreeLine(link_);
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
