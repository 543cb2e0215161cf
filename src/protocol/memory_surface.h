#pragma once
// The exchange's boxes held in memory: for a program without a window (one per
// session) and for tests. Bytes in, the same bytes out. Messages are recorded
// in order (and passed to onMessage when set) instead of being shown.

#include "protocol/exchange_surface.h"

#include <functional>
#include <string>
#include <vector>

namespace quorvex {

class MemorySurface : public ExchangeSurface {
public:
    void showSentLine(const std::string &line) override;
    std::string sendText() const override { return sent_; }
    void clearReply() override { reply_.clear(); }
    void showReply(const std::string &frame) override;
    std::string replyText() const override { return reply_; }
    void showVersion(const std::string &version) override { version_ = version; }
    bool alive() const override { return alive_; }
    void showMessage(const std::string &text) override;
    void linkDropped() override { ++linkDrops_; }

    // What a program without a window reads back.
    std::string version() const { return version_; }
    const std::vector<std::string> &messages() const { return messages_; }
    int linkDrops() const { return linkDrops_; }
    // The send box as the operator would fill it (the free-form send reads it).
    void setSendText(const std::string &text) { sent_ = text; }
    // Ends the session: later steps of a procedure do nothing.
    void end() { alive_ = false; }

    std::function<void(const std::string &)> onMessage;
    // Each command line as it goes out, each frame as it is shown: for a trace.
    std::function<void(const std::string &)> onSentLine;
    std::function<void(const std::string &)> onReplyShown;

private:
    std::string sent_;
    std::string reply_;
    std::string version_;
    std::vector<std::string> messages_;
    int linkDrops_ = 0;
    bool alive_ = true;
};

} // namespace quorvex
