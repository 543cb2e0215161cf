#include "cli/parallel_sessions.h"

#include "cli/wait_status.h"

#include <QEventLoop>
#include <QThread>

#include <memory>
#include <mutex>
#include <vector>

namespace quorvex::cli {

namespace {

class SessionThread : public QThread {
public:
    SessionThread(SessionJob job, WaitStatus *status) : job_(std::move(job)), status_(status) {}
    // Once run() has returned.
    PortResult result() const
    {
        std::lock_guard lock(resultLock_);
        return result_;
    }

protected:
    void run() override
    {
        std::function<void(bool)> waiting;
        if (status_)
            waiting = [this](bool on) { status_->setWaiting(job_.port, on); };
        PortResult result = runPortSession(job_, waiting);
        std::lock_guard lock(resultLock_);
        result_ = std::move(result);
    }

private:
    const SessionJob job_;
    WaitStatus *const status_;
    // The end of run() and finished() already order the hand-over; the lock makes
    // that plain, also to ThreadSanitizer, which cannot see Qt's own locking.
    mutable std::mutex resultLock_;
    PortResult result_;
};

} // namespace

QList<PortResult> runSessionsInParallel(const QList<SessionJob> &jobs, WaitStatus *status,
                                        const std::function<void(const PortResult &)> &finished)
{
    std::vector<std::unique_ptr<SessionThread>> threads;
    QEventLoop loop;
    qsizetype running = jobs.size();
    for (const SessionJob &job : jobs) {
        threads.push_back(std::make_unique<SessionThread>(job, status));
        SessionThread *thread = threads.back().get();
        // Delivered on this thread once run() has returned.
        QObject::connect(thread, &QThread::finished, &loop, [&, thread] {
            if (finished)
                finished(thread->result());
            if (--running == 0)
                loop.quit();
        });
    }
    for (const auto &thread : threads)
        thread->start();
    if (running > 0)
        loop.exec();
    QList<PortResult> results;
    for (const auto &thread : threads) {
        thread->wait();
        results << thread->result();
    }
    return results;
}

} // namespace quorvex::cli
