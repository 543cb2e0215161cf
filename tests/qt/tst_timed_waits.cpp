/*
 * Measures two ways of waiting: pumpWait must last its duration while it keeps running the calling
 * thread's events, and spinWaitMicros must last its duration while it holds the processor and runs
 * none. Where it matters when a handler ran, the test queues the work, calls the wait and then
 * sets waitReturned, which the handler reads. The waits depend on windowEvents_, which lives from
 * initTestCase to cleanupTestCase. An interrupt outlasts the waits it ends, so cleanup lifts it
 * after each test.
 */
#include <QtTest>

#include <QLineEdit>
#include <QPushButton>

#include <climits>
#include <ctime>
#include <thread>

#include "devsim/pty.h"
#include "link/port_registry.h"
#include "link/serial_port_service.h"
#include "link/session_events.h"
#include "link/timed_waits.h"
#include "qt/window_events.h"

#include <memory>

using quorvex::pumpWait;
using quorvex::spinWaitMicros;

namespace {

constexpr qint64 kGenerousSlackMs = 5000; // shared machines: upper bounds only catch hangs
constexpr qint64 kAtOnceMs = 500;         // "at once", with room for a loaded machine

// Counts the processor time of the calling thread alone, so work in other threads does not show; 2
// s and 500000 ns give 2000500.
qint64 threadCpuMicros()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A press and a release inside the button, queued as the platform would queue them.
void postClick(QWidget *target)
{
    const QPointF inside = QRectF(target->rect()).center();
    const QPointF global = target->mapToGlobal(inside);
    // postEvent takes ownership, so the event has to come from new. The buttons argument is the
    // state after the event: left held after the press, none after the release.
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, inside, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, inside, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

} // namespace

class TimedWaitsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void pumpWaitLastsAtLeastItsDuration_data();
    void pumpWaitLastsAtLeastItsDuration();
    void pumpWaitRunsQueuedEventsAndTimersInOrderWithinTheWait();
    void pumpWaitDeliversReceivedBytesInArrivalOrderWithinTheWait();
    void clickOnAnEnabledButtonDuringAWaitRunsItsHandlerBeforeTheWaitEnds();
    void typingDuringAWaitReachesTheEditBoxWithinTheWait();
    void nestedWaitEachLastsItsOwnDuration();
    void workPostedFromAnotherThreadRunsOnTheUiThread_data();
    void workPostedFromAnotherThreadRunsOnTheUiThread();
    void interruptEndsEveryRunningWaitAtOnce();
    void interruptedWaitsReturnAtOnceUntilResumed();

    void spinWaitMicrosLastsAtLeastItsDuration_data();
    void spinWaitMicrosLastsAtLeastItsDuration();
    void spinWaitMicrosKeepsItsProcessorBusy();
    void spinWaitMicrosDispatchesNothing();

private:
    std::unique_ptr<quorvex::qt::WindowEvents> windowEvents_;
};

// The waits run the window's events through the hook the Qt window gives them.
void TimedWaitsTest::initTestCase() { windowEvents_ = std::make_unique<quorvex::qt::WindowEvents>(); }

void TimedWaitsTest::cleanupTestCase() { windowEvents_.reset(); }

// Qt Test calls this after every test, failed ones included; with the interrupt left set, each
// later pumpWait would return at once.
void TimedWaitsTest::cleanup() { quorvex::resumePumpWaits(); }

void TimedWaitsTest::pumpWaitLastsAtLeastItsDuration_data()
{
    QTest::addColumn<int>("duration");
    // Unit 0 counts milliseconds, 1 seconds, 2 minutes and 3 hours; the larger units here are the
    // length of a step in milliseconds, so 40 steps of 5 give 200 and 3 of 77 give 231.
    QTest::addColumn<qint64>("unit");
    QTest::addColumn<qint64>("atLeastMs"); // 0: returns at once

    QTest::newRow("200 milliseconds, the reopen pause") << 200 << qint64(0) << qint64(200);
    QTest::newRow("20 milliseconds, the poll period") << 20 << qint64(0) << qint64(20);
    QTest::newRow("1 millisecond") << 1 << qint64(0) << qint64(1);
    QTest::newRow("1 second") << 1 << qint64(1) << qint64(1000);
    QTest::newRow("40 steps of 5 milliseconds") << 40 << qint64(5) << qint64(200);
    QTest::newRow("3 steps of 77 milliseconds") << 3 << qint64(77) << qint64(231);
    QTest::newRow("0 milliseconds") << 0 << qint64(0) << qint64(0);
    QTest::newRow("0 seconds") << 0 << qint64(1) << qint64(0);
    QTest::newRow("0 minutes") << 0 << qint64(2) << qint64(0);
    QTest::newRow("0 hours") << 0 << qint64(3) << qint64(0);
    QTest::newRow("negative milliseconds") << -200 << qint64(0) << qint64(0);
    QTest::newRow("negative seconds") << -1 << qint64(1) << qint64(0);
    QTest::newRow("negative hours") << -1 << qint64(3) << qint64(0);
    // An hour is 3600000 ms, so this product lies far outside 32 bits; it must still count as
    // negative and end the wait at once.
    QTest::newRow("lowest duration in hours") << INT_MIN << qint64(3) << qint64(0);
    QTest::newRow("negative step size") << 200 << qint64(-5) << qint64(0);
}

void TimedWaitsTest::pumpWaitLastsAtLeastItsDuration()
{
    QFETCH(int, duration);
    QFETCH(qint64, unit);
    QFETCH(qint64, atLeastMs);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(pumpWait(duration, unit));
    const qint64 elapsedNs = clock.nsecsElapsed();

    QVERIFY2(elapsedNs >= atLeastMs * 1000000, qPrintable(QString::number(elapsedNs)));
    const qint64 atMostMs = atLeastMs == 0 ? kAtOnceMs : atLeastMs + kGenerousSlackMs;
    QVERIFY2(elapsedNs < atMostMs * 1000000, qPrintable(QString::number(elapsedNs)));
}

void TimedWaitsTest::pumpWaitRunsQueuedEventsAndTimersInOrderWithinTheWait()
{
    QObject context;
    QStringList log;
    bool waitReturned = false;
    // Marks entries made after the wait returned, so the one list comparison checks both order and
    // lateness.
    auto note = [&](const char *what) { log << QString::fromLatin1(what) + (waitReturned ? "(after)" : ""); };

    // Created before the 10 ms timer, so the expected log holds only if expiry time decides and
    // not creation order.
    QTimer::singleShot(60, &context, [&] { note("timer 60"); });
    QTimer::singleShot(10, &context, [&] {
        note("timer 10");
        // Work posted by a handler that runs inside the wait runs inside it too.
        QMetaObject::invokeMethod(&context, [&] { note("posted by timer 10"); }, Qt::QueuedConnection);
    });
    QMetaObject::invokeMethod(&context, [&] { note("posted 1"); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(&context, [&] { note("posted 2"); }, Qt::QueuedConnection);
    // Due long after the 150 ms wait, so it must not appear; destroying context drops it before
    // the captured locals could be used.
    QTimer::singleShot(2000, &context, [&] { note("timer 2000"); });

    QVERIFY(pumpWait(150));
    waitReturned = true;

    QCOMPARE(log, (QStringList{"posted 1", "posted 2", "timer 10", "posted by timer 10", "timer 60"}));
}

void TimedWaitsTest::pumpWaitDeliversReceivedBytesInArrivalOrderWithinTheWait()
{
    quorvex::devsim::Pty pty;
    QVERIFY(pty.isValid());
    quorvex::SerialPortService port;
    port.setPortNumber(quorvex::PortRegistry::numberFor(pty.terminalPath()));
    port.setBaudRate(9600);
    QVERIFY(port.open());

    QByteArray received;
    bool waitReturned = false;
    int afterReturn = 0;
    port.onByte = [&](int value) {
        if (waitReturned)
            ++afterReturn;
        received.append(char(value));
    };
    QObject context;
    // The reply comes in two pieces 40 ms apart, so one wait has to hand over bytes from separate
    // arrivals and keep their order.
    QTimer::singleShot(20, &context, [&] { QVERIFY(pty.write("+++@@@AAA=")); });
    QTimer::singleShot(60, &context, [&] { QVERIFY(pty.write("OK\r\n")); });

    QVERIFY(pumpWait(200));
    waitReturned = true;
    QCOMPARE(received, QByteArray("+++@@@AAA=OK\r\n"));
    // Runs whatever is still queued: a byte left over from the wait would arrive now and raise
    // afterReturn.
    QCoreApplication::processEvents();
    QCOMPARE(afterReturn, 0);
    port.close();
}

void TimedWaitsTest::clickOnAnEnabledButtonDuringAWaitRunsItsHandlerBeforeTheWaitEnds()
{
    QWidget window;
    auto *enabled = new QPushButton(QStringLiteral("读取"), &window);
    auto *disabled = new QPushButton(QStringLiteral("设置"), &window);
    enabled->setGeometry(0, 0, 64, 32);
    disabled->setGeometry(80, 0, 64, 32);
    disabled->setEnabled(false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 5000));

    bool waitReturned = false;
    int enabledClicks = 0;
    int disabledClicks = 0;
    bool clickedInsideTheWait = false;
    QObject::connect(enabled, &QPushButton::clicked, [&] {
        ++enabledClicks;
        clickedInsideTheWait = !waitReturned;
    });
    QObject::connect(disabled, &QPushButton::clicked, [&] { ++disabledClicks; });

    QObject context;
    // Posted from a timer so that the clicks enter the queue while the wait is already running;
    // the disabled button gets the same events and must ignore them.
    QTimer::singleShot(30, &context, [&] {
        postClick(enabled);
        postClick(disabled);
    });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(pumpWait(200));
    waitReturned = true;

    QCOMPARE(enabledClicks, 1);
    QVERIFY(clickedInsideTheWait);
    QCOMPARE(disabledClicks, 0);
    // The click does not cut the wait short.
    QVERIFY(clock.elapsed() >= 200);
}

void TimedWaitsTest::typingDuringAWaitReachesTheEditBoxWithinTheWait()
{
    QLineEdit box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box, 5000));
    QStringList textsSeen;
    bool waitReturned = false;
    QObject::connect(&box, &QLineEdit::textChanged, [&](const QString &text) {
        if (!waitReturned)
            textsSeen << text;
    });
    for (const char c : {'4', '2'}) {
        // The line edit inserts the event's text, not its key code, so the text has to be passed.
        // The events go straight to the box and need no focus; each press changes the text once,
        // giving 4 and then 42.
        QCoreApplication::postEvent(&box, new QKeyEvent(QEvent::KeyPress, QTest::asciiToKey(c), Qt::NoModifier,
                                                        QString(QLatin1Char(c))));
        QCoreApplication::postEvent(&box, new QKeyEvent(QEvent::KeyRelease, QTest::asciiToKey(c), Qt::NoModifier,
                                                        QString(QLatin1Char(c))));
    }
    QVERIFY(pumpWait(50));
    waitReturned = true;
    QCOMPARE(textsSeen, (QStringList{"4", "42"}));
}

void TimedWaitsTest::nestedWaitEachLastsItsOwnDuration()
{
    // A handler that waits inside another command's wait (the port choice while a reply is awaited).
    QElapsedTimer clock;
    clock.start();
    // Stays -1 if the handler never runs; the end time also does if the handler's QVERIFY fails,
    // since that leaves only the lambda. The checks below catch both.
    qint64 innerStartedMs = -1;
    qint64 innerEndedMs = -1;
    QObject context;
    // The inner wait runs from about 20 to 220 ms on top of the outer one. The outer 50 ms are
    // over by then, but pumpWait can return only after the handler does, so the outer end is never
    // before the inner.
    QTimer::singleShot(20, &context, [&] {
        innerStartedMs = clock.elapsed();
        QVERIFY(pumpWait(200));
        innerEndedMs = clock.elapsed();
    });

    QVERIFY(pumpWait(50));
    const qint64 outerEndedMs = clock.elapsed();

    QVERIFY(innerStartedMs >= 0);
    QVERIFY(innerEndedMs >= 0);
    QVERIFY2(innerEndedMs - innerStartedMs >= 200, qPrintable(QString::number(innerEndedMs - innerStartedMs)));
    QVERIFY(outerEndedMs >= 50);
    QVERIFY(outerEndedMs >= innerEndedMs);
    QVERIFY(outerEndedMs < 200 + kGenerousSlackMs);
}

void TimedWaitsTest::workPostedFromAnotherThreadRunsOnTheUiThread_data()
{
    QTest::addColumn<bool>("insideAWait");
    QTest::newRow("inside a wait") << true;
    QTest::newRow("in the window's own event loop") << false;
}

void TimedWaitsTest::workPostedFromAnotherThreadRunsOnTheUiThread()
{
    // As the serial port's reader thread and a frame collector post to the UI thread.
    QFETCH(bool, insideAWait);
    // Taken on this thread before the poster starts, so what the poster hands over goes to this
    // thread and not to its own.
    quorvex::SessionEvents &uiEvents = quorvex::SessionEvents::ofThisThread();
    const std::thread::id uiThread = std::this_thread::get_id();
    QList<int> ran;
    bool onUiThread = true;
    bool waitReturned = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        for (int i = 1; i <= 3; ++i) {
            // i is captured by value because the loop has moved on when the work runs.
            uiEvents.post([&, i] {
                onUiThread = onUiThread && std::this_thread::get_id() == uiThread;
                // A run after the wait shows as a negative number, so -2 in the list means the
                // second piece came late. In the event loop case waitReturned stays false.
                ran << (waitReturned ? -i : i);
            });
        }
    });
    if (insideAWait) {
        QVERIFY(pumpWait(200));
        waitReturned = true;
    } else {
        QEventLoop loop;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
    }
    poster.join();
    QCOMPARE(ran, (QList<int>{1, 2, 3}));
    QVERIFY(onUiThread);
}

void TimedWaitsTest::interruptEndsEveryRunningWaitAtOnce()
{
    QElapsedTimer clock;
    clock.start();
    qint64 innerEndedMs = -1;
    QObject context;
    // Starts at 20 ms inside the outer wait, so the interrupt at 60 ms fires while both waits are
    // on the stack and is dispatched by the inner one.
    QTimer::singleShot(20, &context, [&] {
        QVERIFY(pumpWait(60000));
        innerEndedMs = clock.elapsed();
    });
    QTimer::singleShot(60, &context, [] { quorvex::interruptPumpWaits(); });

    QVERIFY(pumpWait(60000));
    const qint64 outerEndedMs = clock.elapsed();

    QVERIFY(innerEndedMs >= 60);
    QVERIFY(outerEndedMs >= 60);
    QVERIFY2(outerEndedMs < 60 + kGenerousSlackMs, qPrintable(QString::number(outerEndedMs)));
    // The interrupt is still set after both waits have ended; cleanup clears it for the next test.
    QVERIFY(quorvex::pumpWaitsInterrupted());
}

void TimedWaitsTest::interruptedWaitsReturnAtOnceUntilResumed()
{
    // Set with no wait running: it must hold for waits that start later, so the 60 s call returns
    // within 500 ms, still with true.
    quorvex::interruptPumpWaits();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(pumpWait(60000));
    QVERIFY2(clock.elapsed() < kAtOnceMs, qPrintable(QString::number(clock.elapsed())));

    quorvex::resumePumpWaits();
    QVERIFY(!quorvex::pumpWaitsInterrupted());
    clock.restart();
    QVERIFY(pumpWait(100));
    QVERIFY(clock.elapsed() >= 100);
}

void TimedWaitsTest::spinWaitMicrosLastsAtLeastItsDuration_data()
{
    QTest::addColumn<int>("micros");
    QTest::addColumn<qint64>("atLeastMicros"); // 0: returns at once

    QTest::newRow("one silence tick") << 4000 << qint64(4000);
    QTest::newRow("1 microsecond") << 1 << qint64(1);
    QTest::newRow("250 microseconds") << 250 << qint64(250);
    QTest::newRow("20 milliseconds") << 20000 << qint64(20000);
    QTest::newRow("0 returns at once") << 0 << qint64(0);
    QTest::newRow("negative returns at once") << -5 << qint64(0);
    // INT_MIN has no positive counterpart in an int, so negating it would overflow; it must be
    // treated like other negative values.
    QTest::newRow("lowest value returns at once") << INT_MIN << qint64(0);
}

void TimedWaitsTest::spinWaitMicrosLastsAtLeastItsDuration()
{
    QFETCH(int, micros);
    QFETCH(qint64, atLeastMicros);

    QElapsedTimer clock;
    clock.start();
    spinWaitMicros(micros);
    const qint64 elapsedNs = clock.nsecsElapsed();

    QVERIFY2(elapsedNs >= atLeastMicros * 1000, qPrintable(QString::number(elapsedNs)));
    const qint64 atMostMs = atLeastMicros == 0 ? kAtOnceMs : atLeastMicros / 1000 + kGenerousSlackMs;
    QVERIFY2(elapsedNs < atMostMs * 1000000, qPrintable(QString::number(elapsedNs)));
}

void TimedWaitsTest::spinWaitMicrosKeepsItsProcessorBusy()
{
    // A sleep would use almost no processor time (well under 1 %); a spin that
    // is preempted on a loaded machine loses some, often half, so one of a few
    // tries has to show at least a fifth of the wait spent running.
    qint64 bestCpuPerMille = 0;
    for (int attempt = 0; attempt < 10 && bestCpuPerMille < 200; ++attempt) {
        QElapsedTimer clock;
        clock.start();
        // Both processor readings lie inside the wall clock interval, so the order of measuring
        // does not raise the share. With 5000 of 20000 microseconds spent running it is 250 per
        // mille, which passes and ends the loop.
        const qint64 cpuBefore = threadCpuMicros();
        spinWaitMicros(20000);
        const qint64 cpu = threadCpuMicros() - cpuBefore;
        const qint64 wall = std::max<qint64>(1, clock.nsecsElapsed() / 1000);
        bestCpuPerMille = std::max(bestCpuPerMille, cpu * 1000 / wall);
    }
    QVERIFY2(bestCpuPerMille >= 200, qPrintable(QString::number(bestCpuPerMille)));
}

void TimedWaitsTest::spinWaitMicrosDispatchesNothing()
{
    // It runs on a collector thread and must not run the UI thread's events.
    bool ran = false;
    QObject context;
    QMetaObject::invokeMethod(&context, [&] { ran = true; }, Qt::QueuedConnection);
    spinWaitMicros(4000);
    QVERIFY(!ran);
    // Shows that the call really was queued: it runs as soon as events are processed, so the spin
    // had left it alone.
    QCoreApplication::processEvents();
    QVERIFY(ran);
}

QTEST_MAIN(TimedWaitsTest)
#include "tst_timed_waits.moc"
