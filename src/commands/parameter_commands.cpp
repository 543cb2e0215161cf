#include "commands/parameter_commands.h"

#include "commands/connect_commands.h"
#include "commands/control_state.h"
#include "protocol/messages.h"
#include "protocol/parameter_exchanges.h"

namespace quorvex {

namespace {
// The end of a read or a set: idle again on a reply, the failure path without
// one (no reply, or a failed reopen, which showed its own message first).
void finishExchange(Context &ctx, bool replied, ActionButton button, const std::string &idleCaption)
{
    if (replied) {
        unlockControls(ctx);
        ctx.window.setCaption(button, idleCaption);
        return;
    }
    ctx.device.surface().showMessage(message::readFailed);
    if (ctx.alive())
        resetAfterFailure(ctx);
}
} // namespace

void onReadClicked(Context &ctx)
{
    ensureConnected(ctx);
    if (!ctx.alive() || ctx.state().connected == 0)
        return;
    ctx.window.setCaption(ActionButton::Read, caption::readBusy);
    lockControls(ctx);
    const Exchange reply = exchangeQuery(ctx.device, ctx.form);
    if (!ctx.alive())
        return;
    finishExchange(ctx, reply.replied(), ActionButton::Read, caption::readIdle);
}

void onSetClicked(Context &ctx)
{
    ensureConnected(ctx);
    if (!ctx.alive() || ctx.state().connected == 0)
        return;
    ctx.window.setCaption(ActionButton::Set, caption::setBusy);
    lockControls(ctx);
    const Exchange reply = exchange(ctx.device, setLineFrom(ctx.form));
    if (!ctx.alive())
        return;
    finishExchange(ctx, reply.replied(), ActionButton::Set, caption::setIdle);
}

} // namespace quorvex
