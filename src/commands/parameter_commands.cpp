#include "commands/parameter_commands.h"

#include "commands/connect_commands.h"
#include "protocol/command_lines.h"
#include "protocol/exchange.h"
#include "protocol/messages.h"
#include "protocol/parameter_record.h"
#include "shell/control_state.h"
#include "shell/message_box.h"

namespace quorvex {

namespace {
// The end of a read or a set: idle again on a reply, the failure path without one.
void finishExchange(Context &ctx, bool replied, QPushButton *button, const QString &idleCaption)
{
    if (replied) {
        unlockControls(ctx);
        button->setText(idleCaption);
        return;
    }
    showMessage(message::readFailed);
    if (ctx.alive())
        resetAfterFailure(ctx);
}
} // namespace

void onReadClicked(Context &ctx)
{
    ensureConnected(ctx);
    if (!ctx.alive() || ctx.link.connected == 0)
        return;
    ctx.window.readButton()->setText(caption::readBusy);
    lockControls(ctx);
    const std::optional<QByteArray> reply = exchangeLine(ctx.device, kQueryLine);
    if (!ctx.alive())
        return;
    if (reply && isParameterReply(*reply))
        parseParameterReply(ctx.form, *reply);
    finishExchange(ctx, reply.has_value(), ctx.window.readButton(), caption::readIdle);
}

void onSetClicked(Context &ctx)
{
    ensureConnected(ctx);
    if (!ctx.alive() || ctx.link.connected == 0)
        return;
    ctx.window.setButton()->setText(caption::setBusy);
    lockControls(ctx);
    reopenPort(ctx.device);
    if (!ctx.alive())
        return;
    ctx.link.frameReady = 0;
    // Built only now: a change made during the reopen pause still goes out.
    sendCommand(ctx.device, buildSetLine(ctx.form));
    const std::optional<QByteArray> reply = awaitReply(ctx.device);
    if (!ctx.alive())
        return;
    finishExchange(ctx, reply.has_value(), ctx.window.setButton(), caption::setIdle);
}

} // namespace quorvex
