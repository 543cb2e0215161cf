/*
 * Brings the link up or down for the connect button, and on demand for the read, set and send
 * buttons. Connecting closes the port, pauses, opens it and runs the handshake; disconnecting
 * sends the working line first and closes the port afterwards. The waits in between can run window
 * events, so connectDevice tests ctx.alive() again after its pause and after the handshake.
 */
#include "commands/connect_commands.h"

#include "commands/control_state.h"
#include "link/timed_waits.h"
#include "protocol/command_lines.h"
#include "protocol/exchange.h"
#include "protocol/handshake.h"
#include "protocol/messages.h"

namespace quorvex {

void onConnectClicked(Context &ctx)
{
    // Flipped before the procedure runs, 0 to 1 or 1 to 0, so onPortSelected, nested in one of its
    // waits, already sees the new state.
    ctx.link.connected = 1 - (ctx.link.connected & 1);
    if (ctx.link.connected == 1) {
        connectDevice(ctx);
        return;
    }
    disconnectDevice(ctx);
    if (ctx.alive())
        markDisconnected(ctx);
}

void ensureConnected(Context &ctx)
{
    if (ctx.link.connected == 0)
        onConnectClicked(ctx);
}

namespace {
// A connect that failed: the connect button already reads "连接" while the message is up.
void failConnect(Context &ctx, const std::string &text)
{
    ctx.link.connected = 0;
    markDisconnected(ctx);
    ctx.device.surface().showMessage(text);
    if (ctx.alive())
        resetAfterFailure(ctx);
}
} // namespace

void connectDevice(Context &ctx)
{
    ctx.window.setCaption(ActionButton::Connect, caption::connectBusy);
    lockControls(ctx);
    // The first open has its own message and does not go through reopenPort.
    ctx.port().close();
    pumpWait(kReopenPauseMs);
    if (!ctx.alive())
        return;
    if (!ctx.port().open()) {
        failConnect(ctx, ctx.port().lastOpenLackedRights() ? message::openFailedWithoutRights : message::openFailed);
        return;
    }
    const int result = runHandshake(ctx);
    if (!ctx.alive())
        return;
    if (result == kHandshakeAccepted) {
        ctx.link.connected = 1;
        ctx.window.setCaption(ActionButton::Connect, caption::connectLinked);
        unlockControls(ctx);
        return;
    }
    failConnect(ctx, message::connectFailed);
}

int runHandshake(Context &ctx)
{
    lockControls(ctx);
    const int result = runHandshakeExchanges(ctx.device, ctx.form);
    // A refusal or a missing reply leaves the buttons disabled here; in connectDevice, failConnect
    // then enables them through resetAfterFailure after its message.
    if (result == kHandshakeAccepted)
        unlockControls(ctx);
    return result;
}

void disconnectDevice(Context &ctx)
{
    lockControls(ctx);
    exchangeLine(ctx.device, kWorkingLine);
    if (ctx.alive())
        unlockControls(ctx);
}

} // namespace quorvex
