#include "protocol/memory_surface.h"

namespace quorvex {

void MemorySurface::showReply(const std::string &frame)
{
    // As in the window: a frame published after the end is dropped.
    if (alive_)
        reply_ = frame;
}

void MemorySurface::showMessage(const std::string &text)
{
    messages_.push_back(text);
    if (onMessage)
        onMessage(text);
}

} // namespace quorvex
