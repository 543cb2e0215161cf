/*
 * Passes the exchange's lines, replies and version text as bytes to the window's boxes, asking
 * alive() first because the window may be attached late or closed during an exchange; without one,
 * writes are dropped and reads give an empty string.
 */
#include "win32/window_surface.h"

#include "commands/control_state.h"
#include "win32/message_box.h"

namespace quorvex::win32 {

void WindowSurface::showSentLine(const std::string &line)
{
    if (alive())
        window_->sendBox().writeBytes(line);
}

std::string WindowSurface::sendText() const { return alive() ? window_->sendBox().bytes() : std::string(); }

void WindowSurface::clearReply()
{
    if (alive())
        window_->receiveBox().writeBytes(std::string());
}

void WindowSurface::showReply(const std::string &frame)
{
    if (alive())
        window_->receiveBox().writeBytes(frame);
}

std::string WindowSurface::replyText() const { return alive() ? window_->receiveBox().bytes() : std::string(); }

void WindowSurface::showVersion(const std::string &version)
{
    if (alive())
        window_->versionBox().writeBytes(version);
}

bool WindowSurface::alive() const { return window_ && window_->exists(); }

// The qualifier is needed: a plain showMessage(text) would find this member and call itself
// without end.
void WindowSurface::showMessage(const std::string &text) { win32::showMessage(text); }

void WindowSurface::linkDropped()
{
    if (alive())
        setWindowText(window_->connectButton(), caption::connectIdle);
}

} // namespace quorvex::win32
