#include "commands/control_state.h"

namespace quorvex {

// The window disables the four buttons in the order connect, send, set, read,
// and keeps the keyboard focus where the operator left it.
void lockControls(Context &ctx) { ctx.window.setActionButtonsEnabled(false); }

void unlockControls(Context &ctx) { ctx.window.setActionButtonsEnabled(true); }

// The link's own part (port closed, connected := 0) is the device link's; the
// exchange surface then gives the connect button its idle caption.
void markDisconnected(Context &ctx) { ctx.device.markDisconnected(); }

void resetAfterFailure(Context &ctx)
{
    markDisconnected(ctx);
    ctx.state().frameReady = 1;
    ctx.window.setCaption(ActionButton::Send, caption::sendIdle);
    ctx.window.setCaption(ActionButton::Set, caption::setIdle);
    ctx.window.setCaption(ActionButton::Read, caption::readIdle);
    unlockControls(ctx);
}

} // namespace quorvex
