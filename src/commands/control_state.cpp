#include "shell/control_state.h"

namespace quorvex {

namespace {
void enableActionButtons(Context &ctx, bool enabled)
{
    MainWindow &w = ctx.window;
    for (QPushButton *b : {w.connectButton(), w.sendButton(), w.setButton(), w.readButton()})
        b->setEnabled(enabled);
}
} // namespace

void lockControls(Context &ctx)
{
    ctx.window.noteFocusBeforeLock();
    enableActionButtons(ctx, false);
    ctx.window.noteFocusAfterLock();
}

void unlockControls(Context &ctx)
{
    enableActionButtons(ctx, true);
    ctx.window.returnFocusAfterUnlock();
}

// The link's own part (port closed, connected := 0) is the device link's; the
// window surface then gives the connect button its idle caption.
void markDisconnected(Context &ctx) { ctx.device.markDisconnected(); }

void resetAfterFailure(Context &ctx)
{
    markDisconnected(ctx);
    ctx.link.frameReady = 1;
    ctx.window.sendButton()->setText(caption::sendIdle);
    ctx.window.setButton()->setText(caption::setIdle);
    ctx.window.readButton()->setText(caption::readIdle);
    unlockControls(ctx);
}

} // namespace quorvex
