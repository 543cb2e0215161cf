/*
 * Passes the exchange's texts to the window's boxes, testing the guarded pointer first because the
 * window may not be attached yet or may already be deleted.
 */
#include "qt/window_surface.h"

#include "commands/control_state.h"
#include "qt/message_box.h"

namespace quorvex {

void WindowSurface::showSentLine(const std::string &line)
{
    if (window_)
        window_->sendBox()->writeBytes(line);
}

std::string WindowSurface::sendText() const { return window_ ? window_->sendBox()->bytes() : std::string(); }

void WindowSurface::clearReply()
{
    if (window_)
        window_->receiveBox()->writeBytes(std::string());
}

void WindowSurface::showReply(const std::string &frame)
{
    // A closed window lives on until its owner deletes it, so the pointer alone would let a late
    // reply through.
    if (alive())
        window_->receiveBox()->writeBytes(frame);
}

std::string WindowSurface::replyText() const { return window_ ? window_->receiveBox()->bytes() : std::string(); }

void WindowSurface::showVersion(const std::string &version)
{
    if (window_)
        window_->versionBox()->writeBytes(version);
}

bool WindowSurface::alive() const { return window_ && window_->exists(); }

// Without the qualifier this would call itself endlessly.
void WindowSurface::showMessage(const std::string &text) { quorvex::showMessage(text); }

void WindowSurface::linkDropped()
{
    if (window_)
        window_->connectButton()->setText(fromGbk(caption::connectIdle));
}

} // namespace quorvex
