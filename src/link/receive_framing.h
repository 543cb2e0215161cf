#pragma once
// Receive framing: gathers the bytes the serial port announces into frames that
// end by silence. Each frame has a collector thread of its own, started by the
// frame's first byte; once no byte has come for silenceLimit ticks of 4 ms the
// collector takes the frame and hands its text to the UI thread, which shows it
// (through the publish callback: the receive box) and then sets frameReady := 1.
//
// Frames hold at most 250 bytes; later bytes are dropped but keep the frame
// open. NUL bytes add nothing to the text. Collectors that a newer one replaced
// have already taken their frame; they are kept until they end, so no thread
// outlives this object and none posts into a destroyed one.
//
// Not handled here: a collector thread that cannot be started. The bytes stay
// in the buffer and the next byte tries again.

#include "shell/link_state.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace quorvex {

constexpr int kSilenceTickMicros = 4000;

class ReceiveFraming : public QObject {
    Q_OBJECT
public:
    // publish runs on the UI thread with each finished frame's bytes (GBK, no NUL).
    ReceiveFraming(LinkState &state, std::function<void(const QByteArray &)> publish, QObject *parent = nullptr);
    ~ReceiveFraming() override; // stops and joins every collector

    // The handler of the port's byte notification; UI thread.
    void onSerialByte(int value);
    // Shutdown: collectorStop := true, then waits for every collector to end
    // (about one tick at most) and lets collectorThread go.
    void stopCollectors();

    bool isCollectorRunning();

private:
    void collectFrame();
    Q_INVOKABLE void publishHandedOver();
    void reapEndedCollectors();

    LinkState &state_;
    std::function<void(const QByteArray &)> publish_;
    std::vector<std::shared_ptr<CollectorThread>> replaced_; // UI thread only
    std::mutex handOverLock_;
    QList<QByteArray> handedOver_; // taken frames on their way to the UI thread, under handOverLock_
};

} // namespace quorvex
