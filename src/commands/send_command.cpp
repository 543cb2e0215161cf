/*
 * Runs one send click: connects when needed, shows the busy caption, locks the controls, sends the
 * line, then undoes lock and caption.
 */
#include "commands/send_command.h"

#include "commands/connect_commands.h"
#include "commands/control_state.h"
#include "protocol/exchange.h"

namespace quorvex {

void onSendClicked(Context &ctx)
{
    ensureConnected(ctx);
    if (!ctx.alive() || ctx.state().connected == 0)
        return;
    ctx.window.setCaption(ActionButton::Send, caption::sendBusy);
    lockControls(ctx);
    sendFreeLine(ctx.device);
    // The window may have closed during the send; its controls are then left alone.
    if (!ctx.alive())
        return;
    unlockControls(ctx);
    ctx.window.setCaption(ActionButton::Send, caption::sendIdle);
}

} // namespace quorvex
