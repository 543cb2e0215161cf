#include "shell/window_surface.h"

#include "shell/control_state.h"
#include "shell/message_box.h"

namespace quorvex {

void WindowSurface::showSentLine(const QByteArray &line)
{
    if (window_)
        window_->sendBox()->writeBytes(line);
}

QByteArray WindowSurface::sendText() const { return window_ ? window_->sendBox()->bytes() : QByteArray(); }

void WindowSurface::clearReply()
{
    if (window_)
        window_->receiveBox()->writeBytes(QByteArray());
}

void WindowSurface::showReply(const QByteArray &frame)
{
    if (alive())
        window_->receiveBox()->writeBytes(frame);
}

QByteArray WindowSurface::replyText() const { return window_ ? window_->receiveBox()->bytes() : QByteArray(); }

void WindowSurface::showVersion(const QByteArray &version)
{
    if (window_)
        window_->versionBox()->writeBytes(version);
}

bool WindowSurface::alive() const { return window_ && window_->exists(); }

void WindowSurface::showMessage(const QString &text) { quorvex::showMessage(text); }

void WindowSurface::linkDropped()
{
    if (window_)
        window_->connectButton()->setText(caption::connectIdle);
}

} // namespace quorvex
