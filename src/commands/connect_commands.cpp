/*
 * Runs the connect button's toggle: the wanted state is stored first, then the connect or
 * disconnect procedure talks to the device with the buttons locked. Each step that can wait is
 * followed by a check that the window still exists.
 */
#include "commands/connect_commands.h"

#include "commands/control_state.h"
#include "protocol/command_lines.h"
#include "protocol/connect.h"
#include "protocol/exchange.h"
#include "protocol/messages.h"

namespace quorvex {

void onConnectClicked(Context &ctx)
{
    // Only the lowest bit counts: 0 becomes 1 and 1 becomes 0. It changes before the exchange, so
    // code nested in the waits already sees the new value.
    ctx.state().connected = 1 - (ctx.state().connected & 1);
    if (ctx.state().connected == 1) {
        connectDevice(ctx);
        return;
    }
    disconnectDevice(ctx);
    if (ctx.alive())
        markDisconnected(ctx);
}

void ensureConnected(Context &ctx)
{
    if (ctx.state().connected == 0)
        onConnectClicked(ctx);
}

void connectDevice(Context &ctx)
{
    ctx.window.setCaption(ActionButton::Connect, caption::connectBusy);
    lockControls(ctx);
    const ConnectResult result = connectLink(ctx.device, ctx.form).result;
    if (result == ConnectResult::Ended || !ctx.alive())
        return;
    if (result == ConnectResult::Accepted) {
        unlockControls(ctx);
        ctx.window.setCaption(ActionButton::Connect, caption::connectLinked);
        return;
    }
    // The link is down already: the connect button reads "连接" while the message is up.
    if (result == ConnectResult::OpenFailed)
        ctx.device.surface().showMessage(ctx.port().lastOpenLackedRights() ? message::openFailedWithoutRights
                                                                           : message::openFailed);
    else
        ctx.device.surface().showMessage(message::connectFailed);
    // The window may have been closed while the message was up.
    if (ctx.alive())
        resetAfterFailure(ctx);
}

void disconnectDevice(Context &ctx)
{
    lockControls(ctx);
    // The reply is ignored, as the link is dropped either way.
    exchange(ctx.device, kWorkingLine);
    if (ctx.alive())
        unlockControls(ctx);
}

} // namespace quorvex
