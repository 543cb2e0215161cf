// The core's waits on a thread without a window, as quorvex-cli and every
// windowless session run them: pumpWait sleeps on the thread's SessionEvents,
// runs what other threads post to it, in order, and costs next to no processor
// time. No application object, no event loop of Qt's.
#include "link/session_events.h"
#include "link/timed_waits.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <time.h>

using namespace quorvex;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Processor time the calling thread has used, in milliseconds.
double threadCpuMs()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

} // namespace

class TestSessionWaits : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void shouldLastNoLessThanItsDuration_data();
    void shouldLastNoLessThanItsDuration();
    void shouldRunPostedWorkWithinTheWaitInOrder();
    void shouldUseAlmostNoProcessorTimeWhileWaiting_data();
    void shouldUseAlmostNoProcessorTimeWhileWaiting();
    void shouldEndThisThreadsWaitsAtOnceWhenInterrupted();
};

void TestSessionWaits::cleanup() { resumePumpWaits(); }

void TestSessionWaits::shouldLastNoLessThanItsDuration_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<qint64>("unit");
    QTest::addColumn<double>("atLeastMs");
    QTest::newRow("200 milliseconds, the reopen pause") << 200 << qint64(0) << 200.0;
    QTest::newRow("20 milliseconds, the poll period") << 20 << qint64(0) << 20.0;
    QTest::newRow("1 millisecond") << 1 << qint64(0) << 1.0;
    QTest::newRow("3 steps of 77 milliseconds") << 3 << qint64(77) << 231.0;
    QTest::newRow("0 milliseconds") << 0 << qint64(0) << 0.0;
    QTest::newRow("negative milliseconds") << -200 << qint64(0) << 0.0;
}

void TestSessionWaits::shouldLastNoLessThanItsDuration()
{
    QFETCH(int, duration);
    QFETCH(qint64, unit);
    QFETCH(double, atLeastMs);
    const Clock::time_point start = Clock::now();
    QVERIFY(pumpWait(duration, unit));
    const double tookMs = msSince(start);
    QVERIFY2(tookMs >= atLeastMs, qPrintable(QString::number(tookMs)));
    // Generous: a shared machine may hold the thread up for a while.
    QVERIFY2(tookMs < atLeastMs + 500, qPrintable(QString::number(tookMs)));
}

void TestSessionWaits::shouldRunPostedWorkWithinTheWaitInOrder()
{
    // Another thread posts numbered pieces of work while this one waits 300 ms;
    // one piece waits itself (a wait inside a wait), and what comes meanwhile
    // runs inside that one, still in order. Work posted before the wait runs first.
    SessionEvents &events = SessionEvents::ofThisThread();
    const std::thread::id waiting = std::this_thread::get_id();
    std::vector<int> ran;
    bool allOnThisThread = true;
    double latestMs = 0;
    const auto record = [&](int number, Clock::time_point postedAt) {
        ran.push_back(number);
        allOnThisThread = allOnThisThread && std::this_thread::get_id() == waiting;
        latestMs = std::max(latestMs, msSince(postedAt));
    };
    constexpr int kPieces = 60;
    events.post([&, at = Clock::now()] { record(-1, at); });
    std::thread poster([&] {
        for (int i = 0; i < kPieces; ++i) {
            events.post([&, i, at = Clock::now()] {
                record(i, at);
                if (i == 10)
                    pumpWait(30);
            });
            std::this_thread::sleep_for(2ms);
        }
    });
    const Clock::time_point start = Clock::now();
    pumpWait(300);
    const double tookMs = msSince(start);
    poster.join();

    std::vector<int> expected {-1};
    for (int i = 0; i < kPieces; ++i)
        expected.push_back(i);
    QVERIFY2(tookMs >= 300, qPrintable(QString::number(tookMs)));
    QCOMPARE(ran.size(), expected.size()); // every piece ran before the wait ended
    QVERIFY(ran == expected);
    QVERIFY(allOnThisThread);
    // Each ran soon after it was posted: the wait sleeps on the queue, not on a timer.
    QVERIFY2(latestMs < 100, qPrintable(QString::number(latestMs)));
}

void TestSessionWaits::shouldUseAlmostNoProcessorTimeWhileWaiting_data()
{
    QTest::addColumn<int>("postEveryMs"); // 0: nothing is posted
    QTest::newRow("nothing posted") << 0;
    QTest::newRow("work posted every 20 ms") << 20;
}

void TestSessionWaits::shouldUseAlmostNoProcessorTimeWhileWaiting()
{
    QFETCH(int, postEveryMs);
    SessionEvents &events = SessionEvents::ofThisThread();
    std::atomic<bool> done {false};
    std::atomic<int> ran {0};
    std::thread poster([&] {
        while (postEveryMs > 0 && !done) {
            events.post([&] { ++ran; });
            std::this_thread::sleep_for(std::chrono::milliseconds(postEveryMs));
        }
    });
    const double cpuBefore = threadCpuMs();
    pumpWait(1000);
    const double usedMs = threadCpuMs() - cpuBefore;
    done = true;
    poster.join();
    pumpWait(1); // what the poster left in the queue

    qInfo("a wait of 1000 ms used %.2f ms of this thread's processor time, %d pieces of work run", usedMs,
          ran.load());
    if (postEveryMs > 0)
        QVERIFY(ran > 10);
    // A wait that spun or polled would use hundreds of ms; a sleeping one well under one.
    QVERIFY2(usedMs < 50, qPrintable(QString::number(usedMs)));
}

void TestSessionWaits::shouldEndThisThreadsWaitsAtOnceWhenInterrupted()
{
    // Another thread waits meanwhile: its wait is its own and lasts its full time.
    std::atomic<double> otherTookMs {0};
    std::thread other([&] {
        const Clock::time_point start = Clock::now();
        pumpWait(400);
        otherTookMs = msSince(start);
    });
    SessionEvents &events = SessionEvents::ofThisThread();
    std::thread poster([&] {
        std::this_thread::sleep_for(50ms);
        events.post([] { interruptPumpWaits(); });
    });
    Clock::time_point start = Clock::now();
    pumpWait(2000);
    const double interruptedAfterMs = msSince(start);
    poster.join();
    QVERIFY(pumpWaitsInterrupted());
    QVERIFY2(interruptedAfterMs < 1000, qPrintable(QString::number(interruptedAfterMs)));

    // Later waits on this thread return at once, until resumed.
    start = Clock::now();
    pumpWait(200);
    const double laterMs = msSince(start);
    QVERIFY2(laterMs < 100, qPrintable(QString::number(laterMs)));
    resumePumpWaits();
    start = Clock::now();
    pumpWait(50);
    const double resumedMs = msSince(start);
    QVERIFY2(resumedMs >= 50, qPrintable(QString::number(resumedMs)));

    other.join();
    QVERIFY2(otherTookMs >= 400, qPrintable(QString::number(otherTookMs.load())));
}

QTEST_APPLESS_MAIN(TestSessionWaits)
#include "tst_session_waits.moc"
