#include "cli/wait_status.h"

#include <QMutexLocker>

#include <algorithm>

#include <unistd.h>

namespace quorvex::cli {

namespace {
constexpr int kRedrawMs = 200;
}

QString waitStatusLine(const QStringList &waitingPorts, int msLeft)
{
    const int secondsLeft = (std::max(msLeft, 0) + 999) / 1000;
    return QStringLiteral("waiting for settings mode on %1: %2 s left, power the device on now")
        .arg(waitingPorts.join(QStringLiteral(", ")))
        .arg(secondsLeft);
}

WaitStatus::WaitStatus(int waitMs, std::FILE *stream, bool live, QObject *parent)
    : QObject(parent), waitMs_(waitMs), stream_(stream), live_(live)
{
    clock_.start();
    if (!live_)
        return;
    tick_.setInterval(kRedrawMs);
    connect(&tick_, &QTimer::timeout, this, &WaitStatus::redraw);
    tick_.start();
}

WaitStatus::~WaitStatus() { clearLine(); }

bool WaitStatus::isTerminal(std::FILE *stream) { return ::isatty(::fileno(stream)) == 1; }

void WaitStatus::setWaiting(const QString &port, bool waiting)
{
    QMutexLocker lock(&mutex_);
    waiting_.removeAll(port);
    if (waiting)
        waiting_ << port;
}

void WaitStatus::redraw()
{
    QStringList waiting;
    {
        QMutexLocker lock(&mutex_);
        waiting = waiting_;
    }
    if (waiting.isEmpty()) {
        clearLine();
        return;
    }
    const QString line = waitStatusLine(waiting, waitMs_ - int(clock_.elapsed()));
    // Carriage return, the line, then erase to its end: drawn over the last one.
    std::fprintf(stream_, "\r%s\x1b[K", line.toLocal8Bit().constData());
    std::fflush(stream_);
    shown_ = true;
}

void WaitStatus::clearLine()
{
    if (!shown_)
        return;
    std::fputs("\r\x1b[K", stream_);
    std::fflush(stream_);
    shown_ = false;
}

} // namespace quorvex::cli
