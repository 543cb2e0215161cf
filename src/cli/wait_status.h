#pragma once
// The live line of --wait: while sessions wait for their device to accept
// settings mode, stderr shows which ports wait and how long is left, redrawn in
// place on a terminal. Nothing is written when stderr is no terminal, so logs
// and pipes stay clean.
//
// Sessions report from their own threads; the line is drawn by the thread that
// owns the WaitStatus (the main thread), from its event loop.

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace quorvex::cli {

// "waiting for settings mode on COM3, COM4: 7 s left — power the device on now"
QString waitStatusLine(const QStringList &waitingPorts, int msLeft);

class WaitStatus : public QObject {
    Q_OBJECT
public:
    // `stream` is where the line goes; `live` whether it is a terminal.
    WaitStatus(int waitMs, std::FILE *stream, bool live, QObject *parent = nullptr);
    ~WaitStatus() override; // clears the line

    // Any thread.
    void setWaiting(const QString &port, bool waiting);

    // Owner thread: takes the line away, so a message can be printed in its
    // place; the next redraw brings it back.
    void clearLine();

    static bool isTerminal(std::FILE *stream);

private:
    void redraw();

    const int waitMs_;
    std::FILE *const stream_;
    const bool live_;
    QElapsedTimer clock_;
    QTimer tick_;
    QMutex mutex_;
    QStringList waiting_; // under mutex_
    bool shown_ = false;  // owner thread only
};

} // namespace quorvex::cli
