// Receive framing over a real pseudo-terminal: the test writes on the device
// end, the real serial port service and frame collectors run on the other.
#include "devsim/pty.h"
#include "link/port_registry.h"
#include "link/receive_framing.h"
#include "link/serial_port_service.h"

#include <QElapsedTimer>
#include <QTest>

using namespace quorvex;
using devsim::Pty;

namespace {
// LinkState, port and framing as the application joins them; published frames
// are recorded with the time they reached the UI thread.
struct FramingBench {
    // Members are destroyed in reverse order, so the framing, declared last, goes first: its
    // callback cannot reach frame lists that are already gone, and the state it was given outlives
    // it.
    LinkState state;
    Pty pty;
    SerialPortService port;
    QList<QByteArray> frames;
    QList<qint64> frameAtMs;
    QElapsedTimer clock;
    ReceiveFraming framing {state, [this](const QByteArray &f) {
                                frames.append(f);
                                frameAtMs.append(clock.elapsed());
                            }};
    FramingBench()
    {
        state.silenceLimit = kSilenceLimitTicks;
        // The service is addressed by number, so the registry supplies one for the
        // pseudo-terminal's path.
        port.setPortNumber(PortRegistry::numberFor(pty.terminalPath()));
        port.setBaudRate(9600);
        // Connected before any test opens the port, so not even the first byte can pass unseen.
        QObject::connect(&port, &SerialPortService::onByte, &framing, &ReceiveFraming::onSerialByte);
        clock.start();
    }
};
} // namespace

class TestReceiveFraming : public QObject {
    Q_OBJECT
private slots:
    void shouldPublishAFrameOnlyAfterTheSilence();
    void shouldJoinOrSplitBurstsBySilence_data();
    void shouldJoinOrSplitBurstsBySilence();
    void shouldKeepTheFirst250Bytes_data();
    void shouldKeepTheFirst250Bytes();
    void shouldPublishAnEmptyTextForAFrameOfNulBytes();
    void shouldKeepHighBytesAsTheyCame();
    void shouldStopAGatheringCollectorAtShutdown();
    void shouldNotStartACollectorWithoutBytes();
};

void TestReceiveFraming::shouldPublishAFrameOnlyAfterTheSilence()
{
    FramingBench b;
    QVERIFY(b.port.open());
    // Preset to 1 so that the fall to 0 is visible; starting from 0, the first wait below would
    // pass without a byte having arrived.
    b.state.frameReady = 1;
    QVERIFY(b.pty.write(QByteArrayLiteral("+++@@@AAA=setting ok\r\n")));
    // Read after the write, so the measured delay can only come out shorter than the real one and
    // the 80 ms lower bound stays strict.
    const qint64 sentAt = b.clock.elapsed();
    QTRY_COMPARE_WITH_TIMEOUT(b.state.frameReady, 0, 5000); // the first byte clears it
    QTRY_COMPARE_WITH_TIMEOUT(b.state.frameReady, 1, 5000);
    QCOMPARE(b.frames, QList<QByteArray>{QByteArrayLiteral("+++@@@AAA=setting ok\r\n")});
    QVERIFY2(b.frameAtMs.first() - sentAt >= 80, qPrintable(QString::number(b.frameAtMs.first() - sentAt)));
}

void TestReceiveFraming::shouldJoinOrSplitBurstsBySilence_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QList<QByteArray>>("expected");
    // The gaps lie on either side of the silence limit: 20 ms is too short to end a frame, 200 ms
    // is long enough.
    QTest::newRow("bursts 20 ms apart form one frame") << 20 << QList<QByteArray>{"firstsecond"};
    QTest::newRow("bursts 200 ms apart form two frames") << 200 << QList<QByteArray>{"first", "second"};
}

void TestReceiveFraming::shouldJoinOrSplitBurstsBySilence()
{
    QFETCH(int, gapMs);
    QFETCH(QList<QByteArray>, expected);
    FramingBench b;
    QVERIFY(b.port.open());
    QVERIFY(b.pty.write("first"));
    QTest::qWait(gapMs);
    QVERIFY(b.pty.write("second"));
    QTRY_COMPARE_WITH_TIMEOUT(b.frames.size(), expected.size(), 5000);
    // The wait above ends as soon as the expected count is reached; this pause gives a surplus
    // frame time to show up before the lists are compared.
    QTest::qWait(150);
    QCOMPARE(b.frames, expected);
    QCOMPARE(b.state.frameReady, 1);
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
    FramingBench b;
    QVERIFY(b.port.open());
    QByteArray reply;
    // The running alphabet makes a wrong window visible: of 300 bytes the first 250 begin with
    // 'A', while the last 250 would begin with 'Y' (50 % 26 = 24).
    for (int i = 0; i < length; ++i)
        reply.append(char('A' + i % 26));
    QVERIFY(b.pty.write(reply));
    QTRY_COMPARE_WITH_TIMEOUT(b.frames.size(), 1, 5000);
    QCOMPARE(b.frames.first(), reply.left(250));
    // Bytes beyond the capacity must not be counted either, or the count would point past the
    // buffer.
    QVERIFY(b.state.rxCount <= kFrameCapacityBytes);
}

void TestReceiveFraming::shouldPublishAnEmptyTextForAFrameOfNulBytes()
{
    FramingBench b;
    QVERIFY(b.port.open());
    QVERIFY(b.pty.write(QByteArray(5, '\0')));
    QTRY_COMPARE_WITH_TIMEOUT(b.frames.size(), 1, 5000);
    // The frame still counts as received although nothing of it is left: NUL bytes end in silence
    // like others but are missing from the published text.
    QCOMPARE(b.frames.first(), QByteArray());
    QCOMPARE(b.state.frameReady, 1);

    // The explicit length 3 is needed because the constructor would otherwise stop at the NUL. The
    // expected "ab" shows that a NUL is left out and does not cut the text short.
    QVERIFY(b.pty.write(QByteArray("a\0b", 3)));
    QTRY_COMPARE_WITH_TIMEOUT(b.frames.size(), 2, 5000);
    QCOMPARE(b.frames.last(), QByteArrayLiteral("ab"));
}

void TestReceiveFraming::shouldKeepHighBytesAsTheyCame()
{
    FramingBench b;
    QVERIFY(b.port.open());
    QByteArray high;
    // An int counter is used because a signed char could never reach 0xFF and the loop would not
    // end.
    for (int v = 0x80; v <= 0xFF; ++v)
        high.append(char(v));
    QVERIFY(b.pty.write(high));
    QTRY_COMPARE_WITH_TIMEOUT(b.frames.size(), 1, 5000);
    QCOMPARE(b.frames.first(), high);
}

void TestReceiveFraming::shouldStopAGatheringCollectorAtShutdown()
{
    FramingBench b;
    QVERIFY(b.port.open());
    QVERIFY(b.pty.write("partial"));
    // Shutdown has to meet a collector in the middle of its work, so the test first waits until
    // one runs.
    QTRY_VERIFY_WITH_TIMEOUT(b.framing.isCollectorRunning(), 5000);
    QElapsedTimer t;
    t.start();
    b.framing.stopCollectors();
    // About one 4 ms tick; the bound leaves room for a busy machine.
    QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(!b.state.collectorThread);
    // Long enough for the silence to run out, so a partial frame that survived the stop would be
    // published here.
    QTest::qWait(150);
    QVERIFY(b.frames.isEmpty());
    // After shutdown no byte starts a new collector.
    QVERIFY(b.pty.write("late"));
    QTest::qWait(150);
    QVERIFY(b.frames.isEmpty());
}

void TestReceiveFraming::shouldNotStartACollectorWithoutBytes()
{
    FramingBench b;
    QVERIFY(b.port.open());
    // Only a byte may clear the flag, so a 1 that survives the wait shows that nothing was started
    // or reset.
    b.state.frameReady = 1;
    QTest::qWait(150);
    QVERIFY(!b.state.collectorThread);
    QCOMPARE(b.state.frameReady, 1);
}

// The tests need an event loop for signals and waits but no window, hence the main without a GUI.
QTEST_GUILESS_MAIN(TestReceiveFraming)
#include "tst_receive_framing.moc"
