/*
 * Runs one session per job, each on its own thread, and gathers the results. A worker runs its
 * session without the lock, then takes it to store the result in its job's slot, queue the index
 * and wake the caller. The caller takes indexes off that queue, hands each result to `finished`
 * when one is given, and redraws the status while it waits. The threads are joined once every job
 * has been heard.
 */
#include "cli/parallel_sessions.h"

#include "cli/wait_status.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quorvex::cli {

std::vector<PortResult> runSessionsInParallel(const std::vector<SessionJob> &jobs, WaitStatus *status,
                                              const std::function<void(const PortResult &)> &finished)
{
    std::vector<PortResult> results(jobs.size());
    std::mutex lock;
    std::condition_variable ended;
    std::deque<std::size_t> endedJobs; // under lock: sessions whose result is in, not yet heard

    std::vector<std::thread> threads;
    threads.reserve(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        threads.emplace_back([&, i] {
            std::function<void(SessionWait)> waiting;
            if (status)
                waiting = [&, i](SessionWait what) { status->setWaiting(jobs[i].port, what); };
            PortResult result = runPortSession(jobs[i], waiting);
            std::lock_guard guard(lock);
            results[i] = std::move(result);
            endedJobs.push_back(i);
            ended.notify_one();
        });
    }

    std::size_t heard = 0;
    std::unique_lock guard(lock);
    while (heard < jobs.size()) {
        if (endedJobs.empty()) {
            if (!status) {
                ended.wait(guard);
            } else if (ended.wait_until(guard, status->nextRedraw()) == std::cv_status::timeout && endedJobs.empty()) {
                guard.unlock();
                status->redraw();
                guard.lock();
            }
            // A wake can be spurious, so the queue is looked at again before anything is taken
            // from it.
            continue;
        }
        const std::size_t i = endedJobs.front();
        endedJobs.pop_front();
        ++heard;
        // Heard without the lock: the others go on reporting meanwhile.
        guard.unlock();
        // Slot i can be read unlocked: its worker wrote it before queueing i, and nothing writes
        // it again.
        if (finished)
            finished(results[i]);
        guard.lock();
    }
    guard.unlock();
    for (std::thread &thread : threads)
        thread.join();
    return results;
}

} // namespace quorvex::cli
