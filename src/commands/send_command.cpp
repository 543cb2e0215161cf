#include "commands/send_command.h"

#include "commands/connect_commands.h"
#include "protocol/command_lines.h"
#include "protocol/exchange.h"
#include "protocol/gbk_text.h"
#include "shell/control_state.h"

namespace quorvex {

void onSendClicked(Context &ctx)
{
    ensureConnected(ctx);
    if (!ctx.alive() || ctx.link.connected == 0)
        return;
    ctx.window.sendButton()->setText(caption::sendBusy);
    lockControls(ctx);
    reopenPort(ctx);
    if (!ctx.alive())
        return;
    const QByteArray text = toGbk(ctx.window.sendBox()->text());
    if (!text.isEmpty()) {
        ctx.window.receiveBox()->writeText(QString());
        ctx.port().send(text + kLineEnd);
    }
    unlockControls(ctx);
    ctx.window.sendButton()->setText(caption::sendIdle);
}

} // namespace quorvex
