#include "commands/connect_commands.h"

#include "link/timed_waits.h"
#include "protocol/command_lines.h"
#include "protocol/exchange.h"
#include "protocol/gbk_text.h"
#include "protocol/parameter_record.h"
#include "shell/control_state.h"
#include "shell/message_box.h"
#include "shell/messages.h"
#include "shell/port_box.h"

namespace quorvex {

void onConnectClicked(Context &ctx)
{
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
void failConnect(Context &ctx, const QString &text)
{
    ctx.link.connected = 0;
    markDisconnected(ctx);
    showMessage(text);
    if (ctx.alive())
        resetAfterFailure(ctx);
}
} // namespace

void connectDevice(Context &ctx)
{
    ctx.window.connectButton()->setText(caption::connectBusy);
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
        ctx.window.connectButton()->setText(caption::connectLinked);
        unlockControls(ctx);
        return;
    }
    failConnect(ctx, message::connectFailed);
}

int runHandshake(Context &ctx)
{
    lockControls(ctx);
    const std::optional<QByteArray> settings = exchangeLine(ctx, kEnterSettingsLine);
    if (!settings)
        return kHandshakeNoReply;
    if (!isAccepted(*settings))
        return kHandshakeRefused;

    const std::optional<QByteArray> version = exchangeLine(ctx, kVersionLine);
    if (!version)
        return kHandshakeNoReply;
    ctx.window.versionBox()->writeText(fromGbk(*version));

    // The parameters are a courtesy of the connect: without them it still succeeds.
    const std::optional<QByteArray> parameters = exchangeLine(ctx, kQueryLine);
    if (!ctx.alive())
        return kHandshakeNoReply;
    if (parameters && isParameterReply(*parameters))
        parseParameterReply(ctx, *parameters);
    unlockControls(ctx);
    return kHandshakeAccepted;
}

void disconnectDevice(Context &ctx)
{
    lockControls(ctx);
    exchangeLine(ctx, kWorkingLine);
    if (ctx.alive())
        unlockControls(ctx);
}

} // namespace quorvex
