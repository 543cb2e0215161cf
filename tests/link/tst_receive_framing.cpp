// Receive framing over a real pseudo-terminal: the test writes on the device
// end, the real serial port service and frame collectors run on the other. The
// test's thread is the session's thread, without a window: it runs the posted
// bytes and frames inside pumpWait. Every test runs with collectors that spin
// through the silence (the window's) and with collectors that sleep (a program
// without a window): the frames must be the same.
#include "devsim/pty.h"
#include "link/port_registry.h"
#include "link/receive_framing.h"
#include "link/serial_port_service.h"
#include "link/session_events.h"
#include "link/timed_waits.h"
#include "support/session_wait.h"
#include "support/test_printing.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace quorvex;
using namespace std::chrono_literals;
using devsim::Pty;
using Clock = std::chrono::steady_clock;

namespace {

// The silence that ends a frame, as the device's protocol fixes it.
constexpr double kSilenceThatEndsAFrameMs = 80;

using Frames = std::vector<std::string>;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// LinkState, port and framing joined as the device link joins them; published
// frames are recorded with the time they reached the session's thread, and
// every byte with the time it came off the line.
struct FramingBench {
    SilenceWait silenceWait;
    LinkState state;
    Pty pty;
    SerialPortService port;
    Frames frames;
    std::vector<Clock::time_point> frameAt;
    std::vector<Clock::time_point> byteArrivals;
    std::function<void()> afterEachByte; // on the session's thread, once the framing has the byte
    ReceiveFraming framing {state,
                            [this](const std::string &f) {
                                frames.push_back(f);
                                frameAt.push_back(Clock::now());
                            },
                            [this] { return port.inputPending(); }, silenceWait};
    explicit FramingBench(SilenceWait wait) : silenceWait(wait)
    {
        state.silenceLimit = kSilenceLimitTicks;
        port.setPortNumber(PortRegistry::numberFor(pty.terminalPath()));
        port.setBaudRate(9600);
        port.onByte = [this](int value) {
            framing.onSerialByte(value, port.byteArrivedAt());
            byteArrivals.push_back(port.byteArrivedAt());
            if (afterEachByte)
                afterEachByte();
        };
    }
};

} // namespace

// The collectors' way through the silence, as the global row of each test gives it.
SilenceWait silenceWaitOfRow()
{
    QFETCH_GLOBAL(SilenceWait, silenceWait);
    return silenceWait;
}

class TestReceiveFraming : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void shouldPublishAFrameOnlyAfterTheSilence();
    void shouldJoinOrSplitBurstsBySilence_data();
    void shouldJoinOrSplitBurstsBySilence();
    void shouldKeepAReplyWholeWhileTheSessionIsBusy();
    void shouldKeepAReplyWholeWhileItsRestWaitsInTheDriversQueue();
    void shouldKeepTheFirst250Bytes_data();
    void shouldKeepTheFirst250Bytes();
    void shouldPublishAnEmptyTextForAFrameOfNulBytes();
    void shouldKeepHighBytesAsTheyCame();
    void shouldStopAGatheringCollectorAtShutdown();
    void shouldNotStartACollectorWithoutBytes();
};

void TestReceiveFraming::initTestCase_data()
{
    QTest::addColumn<SilenceWait>("silenceWait");
    QTest::newRow("spinning collectors") << SilenceWait::Spin;
    QTest::newRow("sleeping collectors") << SilenceWait::Sleep;
}

void TestReceiveFraming::shouldPublishAFrameOnlyAfterTheSilence()
{
    FramingBench b(silenceWaitOfRow());
    QVERIFY(b.port.open());
    b.state.frameReady = 1;
    QVERIFY(b.pty.write("+++@@@AAA=setting ok\r\n"));
    const Clock::time_point sentAt = Clock::now();
    QVERIFY(waitOnSession([&] { return b.state.frameReady == 0; })); // the first byte clears it
    QVERIFY(waitOnSession([&] { return b.state.frameReady == 1; }));
    QCOMPARE(b.frames, Frames {"+++@@@AAA=setting ok\r\n"});
    const double afterMs = msBetween(sentAt, b.frameAt.front());
    QVERIFY2(afterMs >= kSilenceThatEndsAFrameMs, qPrintable(QString::number(afterMs)));
}

void TestReceiveFraming::shouldJoinOrSplitBurstsBySilence_data()
{
    // The gap is timed by the device end; the framing goes by when the bytes
    // came off the line. A run whose gap came out of its window (a thread held
    // up by the machine) proves nothing and is run again.
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<double>("fromMs");
    QTest::addColumn<double>("toMs");
    QTest::addColumn<Frames>("expected");
    QTest::newRow("bursts 20 ms apart form one frame") << 20 << 0.0 << 60.0 << Frames {"firstsecond"};
    // Either side of the 80 ms that end a frame: a limit moved by a few ms
    // either way changes the outcome. (A frame may end one 4 ms tick early, so
    // the joining window stops short of 76 ms.)
    QTest::newRow("bursts 70 ms apart form one frame") << 70 << 64.0 << 75.0 << Frames {"firstsecond"};
    QTest::newRow("bursts 90 ms apart form two frames") << 90 << 85.0 << 96.0
                                                        << Frames {"first", "second"};
    QTest::newRow("bursts 200 ms apart form two frames") << 200 << 85.0 << 1000.0
                                                         << Frames {"first", "second"};
}

void TestReceiveFraming::shouldJoinOrSplitBurstsBySilence()
{
    QFETCH(int, gapMs);
    QFETCH(double, fromMs);
    QFETCH(double, toMs);
    QFETCH(Frames, expected);

    QStringList missed;
    for (int attempt = 0; attempt < 10; ++attempt) {
        FramingBench b(silenceWaitOfRow());
        QVERIFY(b.port.open());
        std::atomic<bool> wrote {true};
        std::thread writer([&] {
            wrote = b.pty.write("first");
            std::this_thread::sleep_until(Clock::now() + std::chrono::milliseconds(gapMs));
            wrote = wrote && b.pty.write("second");
        });
        QVERIFY(waitOnSession([&] { return b.byteArrivals.size() == 11 && !b.frames.empty(); }));
        writer.join();
        QVERIFY(wrote);
        QVERIFY(waitOnSession([&] { return !b.framing.isCollectorRunning(); }));
        pumpWait(20); // the last hand-over
        const double seenMs = msBetween(b.byteArrivals[4], b.byteArrivals[5]);
        if (seenMs < fromMs || seenMs > toMs) {
            missed << QString::number(seenMs, 'f', 1);
            continue;
        }
        QVERIFY2(b.frames == expected, qPrintable(QStringLiteral("%1 frames after a gap of %2 ms")
                                                      .arg(b.frames.size())
                                                      .arg(seenMs, 0, 'f', 1)));
        QCOMPARE(b.state.frameReady, 1);
        return;
    }
    QFAIL(qPrintable(QStringLiteral("the device end never timed its gap within %1..%2 ms: %3 ms")
                         .arg(fromMs)
                         .arg(toMs)
                         .arg(missed.join(u", "))));
}

void TestReceiveFraming::shouldKeepAReplyWholeWhileTheSessionIsBusy()
{
    // The first part is handled; then the session's thread is held up by other
    // work for far longer than the silence, and the second part comes off the
    // line a few ms after the first meanwhile. The line never fell silent for
    // 80 ms, so the reply is one frame, however late its bytes were handled.
    const std::string first = "+++@@@AAA=sett";
    const std::string second = "ing ok\r\n";
    FramingBench b(silenceWaitOfRow());
    QVERIFY(b.port.open());
    std::atomic<bool> busy {false};
    SessionEvents &events = SessionEvents::ofThisThread();
    b.afterEachByte = [&] {
        if (b.byteArrivals.size() != size_t(first.size()))
            return;
        events.post([&] {
            busy = true;
            std::this_thread::sleep_for(200ms);
        });
    };
    std::atomic<bool> wrote {false};
    std::thread writer([&] {
        if (!b.pty.write(first))
            return;
        const auto deadline = Clock::now() + 10s;
        while (!busy && Clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(5ms);
        wrote = busy && b.pty.write(second);
    });
    QVERIFY(waitOnSession([&] { return b.byteArrivals.size() == size_t(first.size() + second.size()); }));
    writer.join();
    QVERIFY(wrote);
    QVERIFY(waitOnSession([&] { return !b.frames.empty(); }));
    pumpWait(150);
    QCOMPARE(b.frames, Frames {first + second});
    QCOMPARE(b.state.frameReady, 1);
}

void TestReceiveFraming::shouldKeepAReplyWholeWhileItsRestWaitsInTheDriversQueue()
{
    // The rest of the reply reached the driver's queue in time, but the port's
    // reader took it out only 150 ms later (its thread had no processor):
    // the sleeping collector found it waiting at the end of the silence, so
    // its late read time does not make it a frame of its own. The window's
    // spinning collectors go by the read time, as the window always has.
    if (silenceWaitOfRow() != SilenceWait::Sleep)
        QSKIP("a sleeping collector's rule");
    LinkState state;
    state.silenceLimit = kSilenceLimitTicks;
    std::atomic<bool> waiting {false}; // the driver's queue holds the rest
    Frames frames;
    ReceiveFraming framing {state, [&](const std::string &f) { frames.push_back(f); },
                            [&] { return waiting.load(); }, SilenceWait::Sleep};
    const std::string first = "+++@@@AAA=9600,none,1000";
    const std::string rest = ",100\r\n";
    for (const char byte : first)
        framing.onSerialByte(static_cast<unsigned char>(byte), Clock::now());
    waiting = true;
    pumpWait(150);
    QVERIFY(frames.empty());
    for (const char byte : rest)
        framing.onSerialByte(static_cast<unsigned char>(byte), Clock::now());
    waiting = false;
    QVERIFY(waitOnSession([&] { return !frames.empty(); }));
    pumpWait(150);
    QCOMPARE(frames, Frames {first + rest});
}

void TestReceiveFraming::shouldKeepTheFirst250Bytes_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("exactly 250 bytes") << 250;
    QTest::newRow("300 bytes") << 300;
    QTest::newRow("1000 bytes") << 1000;
}

void TestReceiveFraming::shouldKeepTheFirst250Bytes()
{
    QFETCH(int, length);
    FramingBench b(silenceWaitOfRow());
    QVERIFY(b.port.open());
    std::string reply;
    for (int i = 0; i < length; ++i)
        reply += char('A' + i % 26);
    QVERIFY(b.pty.write(reply));
    QVERIFY(waitOnSession([&] { return b.frames.size() == 1; }));
    QCOMPARE(b.frames.front(), reply.substr(0, 250));
    QVERIFY(b.state.rxCount <= kFrameCapacityBytes);
}

void TestReceiveFraming::shouldPublishAnEmptyTextForAFrameOfNulBytes()
{
    FramingBench b(silenceWaitOfRow());
    QVERIFY(b.port.open());
    QVERIFY(b.pty.write(std::string(5, '\0')));
    QVERIFY(waitOnSession([&] { return b.frames.size() == 1; }));
    QCOMPARE(b.frames.front(), std::string());
    QCOMPARE(b.state.frameReady, 1);

    QVERIFY(b.pty.write(std::string("a\0b", 3)));
    QVERIFY(waitOnSession([&] { return b.frames.size() == 2; }));
    QCOMPARE(b.frames.back(), std::string("ab"));
}

void TestReceiveFraming::shouldKeepHighBytesAsTheyCame()
{
    FramingBench b(silenceWaitOfRow());
    QVERIFY(b.port.open());
    std::string high;
    for (int v = 0x80; v <= 0xFF; ++v)
        high += char(v);
    QVERIFY(b.pty.write(high));
    QVERIFY(waitOnSession([&] { return b.frames.size() == 1; }));
    QCOMPARE(b.frames.front(), high);
}

void TestReceiveFraming::shouldStopAGatheringCollectorAtShutdown()
{
    FramingBench b(silenceWaitOfRow());
    QVERIFY(b.port.open());
    QVERIFY(b.pty.write("partial"));
    QVERIFY(waitOnSession([&] { return b.framing.isCollectorRunning(); }));
    const Clock::time_point start = Clock::now();
    b.framing.stopCollectors();
    // About one 4 ms tick; the bound leaves room for a busy machine.
    const double tookMs = msBetween(start, Clock::now());
    QVERIFY2(tookMs < 1000, qPrintable(QString::number(tookMs)));
    QVERIFY(!b.state.collectorThread);
    pumpWait(150);
    QVERIFY(b.frames.empty());
    // After shutdown no byte starts a new collector.
    QVERIFY(b.pty.write("late"));
    pumpWait(150);
    QVERIFY(b.frames.empty());
}

void TestReceiveFraming::shouldNotStartACollectorWithoutBytes()
{
    FramingBench b(silenceWaitOfRow());
    QVERIFY(b.port.open());
    b.state.frameReady = 1;
    pumpWait(150);
    QVERIFY(!b.state.collectorThread);
    QCOMPARE(b.state.frameReady, 1);
}

QTEST_APPLESS_MAIN(TestReceiveFraming)
#include "tst_receive_framing.moc"
