#include "protocol/memory_surface.h"

namespace quorvex {

void MemorySurface::showSentLine(const std::string &line)
{
    sent_ = line;
    if (onSentLine)
        onSentLine(line);
}

void MemorySurface::showReply(const std::string &frame)
{
    // As in the window: a frame published after the end is dropped.
    if (!alive_)
        return;
    reply_ = frame;
    if (onReplyShown)
        onReplyShown(frame);
}

void MemorySurface::showMessage(const std::string &text)
{
    messages_.push_back(text);
    if (onMessage)
        onMessage(text);
}

} // namespace quorvex
