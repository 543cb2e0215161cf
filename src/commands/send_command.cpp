#include "commands/send_command.h"

#include "commands/connect_commands.h"
#include "protocol/exchange.h"
#include "shell/control_state.h"

namespace quorvex {

void onSendClicked(Context &ctx)
{
    ensureConnected(ctx);
    if (!ctx.alive() || ctx.link.connected == 0)
        return;
    ctx.window.sendButton()->setText(caption::sendBusy);
    lockControls(ctx);
    sendFreeLine(ctx.device);
    if (!ctx.alive())
        return;
    unlockControls(ctx);
    ctx.window.sendButton()->setText(caption::sendIdle);
}

} // namespace quorvex
