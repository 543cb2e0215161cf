#pragma once
// The exchange's boxes held in memory: for a program without a window (one per
// session) and for tests. Bytes in, the same bytes out. Messages are recorded
// in order (and passed to onMessage when set) instead of being shown.

#include "protocol/exchange_surface.h"

#include <QList>

#include <functional>

namespace quorvex {

class MemorySurface : public ExchangeSurface {
public:
    void showSentLine(const QByteArray &line) override { sent_ = line; }
    QByteArray sendText() const override { return sent_; }
    void clearReply() override { reply_.clear(); }
    void showReply(const QByteArray &frame) override;
    QByteArray replyText() const override { return reply_; }
    void showVersion(const QByteArray &version) override { version_ = version; }
    bool alive() const override { return alive_; }
    void showMessage(const QString &text) override;
    void linkDropped() override { ++linkDrops_; }

    // What a program without a window reads back.
    QByteArray version() const { return version_; }
    const QList<QString> &messages() const { return messages_; }
    int linkDrops() const { return linkDrops_; }
    // The send box as the operator would fill it (the free-form send reads it).
    void setSendText(const QByteArray &text) { sent_ = text; }
    // Ends the session: later steps of a procedure do nothing.
    void end() { alive_ = false; }

    std::function<void(const QString &)> onMessage;

private:
    QByteArray sent_;
    QByteArray reply_;
    QByteArray version_;
    QList<QString> messages_;
    int linkDrops_ = 0;
    bool alive_ = true;
};

} // namespace quorvex
