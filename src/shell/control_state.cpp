#include "shell/control_state.h"

#include <QPointer>

namespace quorvex {

namespace {
// A disabled button loses the keyboard focus to the next control. A button
// pressed from the keyboard gets it back when the buttons are enabled again,
// unless the operator has moved the focus elsewhere meanwhile. UI thread only;
// there is one window.
QPointer<QPushButton> focusedBeforeLock;
QPointer<QWidget> focusedAfterLock;

void enableActionButtons(Context &ctx, bool enabled)
{
    MainWindow &w = ctx.window;
    for (QPushButton *b : {w.connectButton(), w.sendButton(), w.setButton(), w.readButton()})
        b->setEnabled(enabled);
}
} // namespace

void lockControls(Context &ctx)
{
    MainWindow &w = ctx.window;
    auto *focused = qobject_cast<QPushButton *>(w.focusWidget());
    const bool actionButtonFocused = focused
        && (focused == w.connectButton() || focused == w.readButton() || focused == w.setButton()
            || focused == w.sendButton());
    enableActionButtons(ctx, false);
    if (actionButtonFocused) {
        focusedBeforeLock = focused;
        focusedAfterLock = w.focusWidget();
    }
}

void unlockControls(Context &ctx)
{
    enableActionButtons(ctx, true);
    if (focusedBeforeLock && focusedBeforeLock->window() == &ctx.window
        && ctx.window.focusWidget() == focusedAfterLock.data())
        focusedBeforeLock->setFocus(Qt::OtherFocusReason);
    focusedBeforeLock.clear();
    focusedAfterLock.clear();
}

void markDisconnected(Context &ctx)
{
    ctx.port().close();
    ctx.link.connected = 0;
    ctx.window.connectButton()->setText(caption::connectIdle);
}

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
