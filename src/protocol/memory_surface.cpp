#include "protocol/memory_surface.h"

namespace quorvex {

void MemorySurface::showReply(const QByteArray &frame)
{
    // As in the window: a frame published after the end is dropped.
    if (alive_)
        reply_ = frame;
}

void MemorySurface::showMessage(const QString &text)
{
    messages_.append(text);
    if (onMessage)
        onMessage(text);
}

} // namespace quorvex
