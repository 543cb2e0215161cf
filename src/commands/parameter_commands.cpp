#include "commands/parameter_commands.h"

#include "commands/connect_commands.h"
#include "protocol/messages.h"
#include "protocol/parameter_exchanges.h"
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
    const std::optional<QByteArray> reply = exchangeQuery(ctx.device, ctx.form);
    if (!ctx.alive())
        return;
    finishExchange(ctx, reply.has_value(), ctx.window.readButton(), caption::readIdle);
}

void onSetClicked(Context &ctx)
{
    ensureConnected(ctx);
    if (!ctx.alive() || ctx.link.connected == 0)
        return;
    ctx.window.setButton()->setText(caption::setBusy);
    lockControls(ctx);
    const std::optional<QByteArray> reply = exchangeSetLine(ctx.device, ctx.form);
    if (!ctx.alive())
        return;
    finishExchange(ctx, reply.has_value(), ctx.window.setButton(), caption::setIdle);
}

} // namespace quorvex
