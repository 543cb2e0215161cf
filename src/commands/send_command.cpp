#include "commands/send_command.h"

#include "commands/connect_commands.h"
#include "protocol/command_lines.h"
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
    reopenPort(ctx.device);
    if (!ctx.alive())
        return;
    // The bytes of the line the system last showed there, or the operator's text as GBK.
    const QByteArray text = ctx.device.surface().sendText();
    if (!text.isEmpty()) {
        ctx.device.surface().clearReply();
        ctx.port().send(text + kLineEnd);
    }
    unlockControls(ctx);
    ctx.window.sendButton()->setText(caption::sendIdle);
}

} // namespace quorvex
