/*
 * Runs the read and the set button through the same steps: connect if needed, show the busy
 * caption, do one exchange, then hand the outcome to finishExchange. A window closed meanwhile
 * ends the procedure after the connect or the exchange, before a control is touched.
 */
#include "commands/parameter_commands.h"

#include "commands/connect_commands.h"
#include "commands/control_state.h"
#include "protocol/messages.h"
#include "protocol/parameter_exchanges.h"

namespace quorvex {

namespace {
// The end of a read or a set: idle again on a reply, the failure path without one.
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
    if (!ctx.alive() || ctx.link.connected == 0)
        return;
    ctx.window.setCaption(ActionButton::Read, caption::readBusy);
    // A connect that has just succeeded enabled the buttons again, so they are disabled anew for
    // the exchange.
    lockControls(ctx);
    const std::optional<std::string> reply = exchangeQuery(ctx.device, ctx.form);
    if (!ctx.alive())
        return;
    // has_value() asks only whether a reply came, so even an empty one counts as success.
    finishExchange(ctx, reply.has_value(), ActionButton::Read, caption::readIdle);
}

void onSetClicked(Context &ctx)
{
    ensureConnected(ctx);
    if (!ctx.alive() || ctx.link.connected == 0)
        return;
    ctx.window.setCaption(ActionButton::Set, caption::setBusy);
    lockControls(ctx);
    const std::optional<std::string> reply = exchangeSetLine(ctx.device, ctx.form);
    if (!ctx.alive())
        return;
    finishExchange(ctx, reply.has_value(), ActionButton::Set, caption::setIdle);
}

} // namespace quorvex
