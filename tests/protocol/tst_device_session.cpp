// The device core without a window: a DeviceSession (its own LinkState, serial
// port service, framing, in-memory boxes and parameter form) against the
// simulated device on a real pseudo-terminal, on the test's thread and on
// several threads at once. No widget, no Application, no window hook: each
// session's thread runs its own SessionEvents inside the core's waits.
#include "devsim/device_server.h"
#include "link/port_registry.h"
#include "link/session_events.h"
#include "protocol/device_session.h"
#include "protocol/messages.h"
#include "protocol/parameter_rules.h"
#include "support/device_lines.h"
#include "support/device_program.h"
#include "support/received_lines.h"
#include "support/test_printing.h"
#include "support/wait_for.h"

#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

using namespace quorvex;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

devsim::DeviceOptions deviceWith(devsim::FaultKind fault)
{
    devsim::DeviceOptions options;
    options.demo = true;
    options.fault.kind = fault;
    return options;
}

// One session's whole run, as a program without a window does it: connect, set
// COM1 to 115200 and the timeout to 500, write, read back, disconnect.
struct SessionRun {
    ConnectResult result = ConnectResult::NoReply;
    std::string version;
    bool wrote = false;
    std::string readBackBaud;
    std::string readBackTimeout;
    std::vector<std::string> messages;
    bool portOpenAtEnd = true;
    Clock::time_point startedAt, endedAt;
};

int portNumberOf(const devsim::DeviceServer &device)
{
    return PortRegistry::numberFor(device.terminalPath());
}

SessionRun runSession(const std::string &terminalPath)
{
    SessionRun run;
    run.startedAt = Clock::now();
    DeviceSession session;
    session.setPortNumber(PortRegistry::numberFor(terminalPath));
    run.result = session.connect();
    if (run.result == ConnectResult::Accepted) {
        run.version = session.surface().version();
        const auto baud = std::find(kBaudTable.begin(), kBaudTable.end(), "115200");
        session.form().selectItem(0, int(baud - kBaudTable.begin()));
        session.form().writeText(kTimeoutField, "500");
        run.wrote = session.writeParameters().replied();
        session.form().selectItem(0, -1);
        session.form().writeText(kTimeoutField, "");
        session.readParameters();
        run.readBackBaud = session.form().selectedItemText(0);
        run.readBackTimeout = session.form().text(kTimeoutField);
        session.disconnect();
    }
    run.messages = session.surface().messages();
    run.portOpenAtEnd = session.port().isOpen();
    run.endedAt = Clock::now();
    return run;
}

// Processor time of the whole process so far (every thread), user and system.
std::chrono::microseconds processCpuTime()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto us = [](const timeval &t) { return std::int64_t(t.tv_sec) * 1'000'000 + t.tv_usec; };
    return std::chrono::microseconds(us(usage.ru_utime) + us(usage.ru_stime));
}

const std::string kSetLine = "+++@@@AAA=115200,none,9600,none,9600,none,9600,none,500,100\r\n";

} // namespace

class TestDeviceSession : public QObject {
    Q_OBJECT
private slots:
    void shouldRunTheWholeCycleWithoutAWindow();
    void shouldReportHowAConnectEnds_data();
    void shouldReportHowAConnectEnds();
    void shouldTellAFailedReopenFromAMissingReply_data();
    void shouldTellAFailedReopenFromAMissingReply();
    void shouldRunSessionsOnSeveralThreadsAtOnce();
    void shouldEndOneSessionWithoutEndingAnother();
    void shouldCarryHighBytesFromTheReplyToTheSetLine();
    void shouldTakeASplitReplyWholeWhileTheSessionIsBusy();
    void shouldCostNoProcessorTimeWhileWaitingForTheDevice_data();
    void shouldCostNoProcessorTimeWhileWaitingForTheDevice();
};

void TestDeviceSession::shouldRunTheWholeCycleWithoutAWindow()
{
    devsim::DeviceServer device({deviceWith(devsim::FaultKind::None), false});
    QVERIFY(device.start());
    const SessionRun run = runSession(device.terminalPath());

    QCOMPARE(run.result, ConnectResult::Accepted);
    QCOMPARE(run.version, std::string(devsim::kVersionReply));
    QVERIFY(run.wrote);
    QCOMPARE(linesOf(device), (Lines {kEnterSettingsLine, kVersionLine, kQueryLine, kSetLine, kQueryLine, kWorkingLine}));
    QCOMPARE(run.readBackBaud, std::string("115200"));
    QCOMPARE(run.readBackTimeout, std::string("500"));
    QCOMPARE(device.mode(), devsim::DeviceMode::NormalWork);
    QVERIFY(run.messages.empty());
    QVERIFY(!run.portOpenAtEnd);
}

void TestDeviceSession::shouldReportHowAConnectEnds_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("portPresent");
    QTest::addColumn<ConnectResult>("result");
    QTest::addColumn<int>("linesSent");
    QTest::addColumn<int>("atLeastMs");

    // Each exchange waits 200 ms before it sends; a missing reply adds 2 s.
    QTest::newRow("a device that refuses settings mode")
        << int(devsim::FaultKind::Refuse) << true << ConnectResult::Refused << 1 << 200;
    QTest::newRow("a device that does not answer")
        << int(devsim::FaultKind::Silent) << true << ConnectResult::NoReply << 1 << 2200;
    QTest::newRow("a port that is not there")
        << int(devsim::FaultKind::None) << false << ConnectResult::OpenFailed << 0 << 200;
}

void TestDeviceSession::shouldReportHowAConnectEnds()
{
    QFETCH(int, fault);
    QFETCH(bool, portPresent);
    QFETCH(ConnectResult, result);
    QFETCH(int, linesSent);
    QFETCH(int, atLeastMs);

    devsim::DeviceServer device({deviceWith(devsim::FaultKind(fault)), false});
    QVERIFY(device.start());
    DeviceSession session;
    // A number the registry has never given out names no device.
    session.setPortNumber(portPresent ? portNumberOf(device) : 9999);
    const auto start = Clock::now();
    QCOMPARE(session.connect(), result);
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();

    QVERIFY2(tookMs >= atLeastMs, qPrintable(QStringLiteral("%1 ms").arg(tookMs)));
    QCOMPARE(linesOf(device).size(), linesSent);
    QVERIFY(!session.connected());
    QVERIFY(!session.port().isOpen());
    QCOMPARE(session.surface().linkDrops() > 0, true);
    if (result == ConnectResult::OpenFailed)
        QCOMPARE(session.port().lastOpenError(), PortOpenError::NotFound);
}

void TestDeviceSession::shouldTellAFailedReopenFromAMissingReply_data()
{
    QTest::addColumn<bool>("unplugged");
    QTest::addColumn<ExchangeResult>("result");
    QTest::newRow("a pulled adapter") << true << ExchangeResult::ReopenFailed;
    QTest::newRow("a device that falls silent") << false << ExchangeResult::NoReply;
}

void TestDeviceSession::shouldTellAFailedReopenFromAMissingReply()
{
    QFETCH(bool, unplugged);
    QFETCH(ExchangeResult, result);
    devsim::DeviceServer device({deviceWith(devsim::FaultKind::None), false});
    QVERIFY(device.start());
    DeviceSession session;
    session.setPortNumber(portNumberOf(device));
    QCOMPARE(session.connect(), ConnectResult::Accepted);
    if (unplugged)
        device.unplug();
    else
        device.setFault({devsim::FaultKind::Silent});
    const auto start = Clock::now();
    const Exchange read = session.readParameters();
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();

    QCOMPARE(read.result, result);
    QVERIFY(read.reply.empty());
    // Either way the exchange takes the pause and the whole reply wait, as the window's does.
    QVERIFY2(tookMs >= 2200, qPrintable(QStringLiteral("%1 ms").arg(tookMs)));
    const std::vector<std::string> reopenMessages(unplugged ? 1 : 0, message::portReopenFailed);
    QCOMPARE(session.surface().messages(), reopenMessages);
    QVERIFY(!session.connected());
}

void TestDeviceSession::shouldRunSessionsOnSeveralThreadsAtOnce()
{
    constexpr int kSessions = 4;
    std::vector<std::unique_ptr<devsim::DeviceServer>> devices;
    for (int i = 0; i < kSessions; ++i) {
        devices.push_back(std::make_unique<devsim::DeviceServer>(
            devsim::ServerOptions{deviceWith(devsim::FaultKind::None), false}));
        QVERIFY(devices.back()->start());
    }
    std::vector<SessionRun> runs(kSessions);
    // Each thread hands its run over with a release; read only after the acquire.
    std::atomic<int> finished {0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < kSessions; ++i) {
        const std::string path = devices[size_t(i)]->terminalPath();
        SessionRun *into = &runs[size_t(i)];
        threads.emplace_back(QThread::create([path, into, &finished] {
            *into = runSession(path);
            finished.fetch_add(1, std::memory_order_release);
        }));
        threads.back()->start();
    }
    QVERIFY(waitFor([&] { return finished.load(std::memory_order_acquire) == kSessions; }, 60'000));
    for (auto &thread : threads)
        QVERIFY(thread->wait(QDeadlineTimer(10'000)));

    Clock::time_point lastStart = Clock::time_point::min(), firstEnd = Clock::time_point::max();
    for (int i = 0; i < kSessions; ++i) {
        const SessionRun &run = runs[size_t(i)];
        QCOMPARE(run.result, ConnectResult::Accepted);
        QVERIFY(run.wrote);
        QCOMPARE(run.readBackBaud, std::string("115200"));
        QVERIFY(run.messages.empty());
        // Each device saw its own session's lines, and only those.
        QCOMPARE(linesOf(*devices[size_t(i)]),
                 (Lines {kEnterSettingsLine, kVersionLine, kQueryLine, kSetLine, kQueryLine, kWorkingLine}));
        lastStart = std::max(lastStart, run.startedAt);
        firstEnd = std::min(firstEnd, run.endedAt);
    }
    // The waits of one session hold up no other: every session started before any had ended.
    QVERIFY(lastStart < firstEnd);
}

void TestDeviceSession::shouldEndOneSessionWithoutEndingAnother()
{
    // Two sessions wait for devices that never answer; the first is ended on its
    // own thread while both wait (work posted to that thread runs inside its
    // wait, as a closing window's does). Its wait stops; the other waits its full 2 s.
    devsim::DeviceServer silent[2] = {devsim::DeviceServer({deviceWith(devsim::FaultKind::Silent), false}),
                                      devsim::DeviceServer({deviceWith(devsim::FaultKind::Silent), false})};
    struct Outcome {
        ConnectResult result = ConnectResult::Accepted;
        qint64 tookMs = 0;
    } outcomes[2];
    // The first session and its thread's queue, published by that thread; it
    // keeps both until the test has posted (or given up), so the post never
    // reaches a queue or session that is gone.
    std::atomic<DeviceSession *> firstSession {nullptr};
    std::atomic<SessionEvents *> firstEvents {nullptr};
    std::atomic<bool> posted {false};
    std::atomic<int> finished {0}; // each thread's outcome is read after its release
    std::unique_ptr<QThread> threads[2];
    for (int i = 0; i < 2; ++i) {
        QVERIFY(silent[i].start());
        const int number = portNumberOf(silent[i]);
        threads[i].reset(QThread::create([&, i, number] {
            DeviceSession session;
            session.setPortNumber(number);
            if (i == 0) {
                firstEvents = &SessionEvents::ofThisThread();
                firstSession = &session;
            }
            const auto start = Clock::now();
            outcomes[i].result = session.connect();
            outcomes[i].tookMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            const auto deadline = Clock::now() + 30s;
            while (i == 0 && !posted && Clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
            finished.fetch_add(1, std::memory_order_release);
        }));
        threads[i]->start();
    }
    // Once the first session's line has gone out, it is inside its reply wait.
    QVERIFY(waitFor([&] { return !silent[0].receivedLines().empty() && firstEvents.load(); }, 10'000));
    DeviceSession *first = firstSession.load();
    firstEvents.load()->post([first] { first->end(); });
    posted = true;
    QVERIFY(waitFor([&] { return finished.load(std::memory_order_acquire) == 2; }, 30'000));
    for (auto &thread : threads)
        QVERIFY(thread->wait(QDeadlineTimer(10'000)));

    QCOMPARE(outcomes[0].result, ConnectResult::Ended);
    QVERIFY2(outcomes[0].tookMs < 2200, qPrintable(QStringLiteral("%1 ms").arg(outcomes[0].tookMs)));
    QCOMPARE(outcomes[1].result, ConnectResult::NoReply);
    QVERIFY2(outcomes[1].tookMs >= 2200, qPrintable(QStringLiteral("%1 ms").arg(outcomes[1].tookMs)));
    QCOMPARE(silent[1].receivedLines().size(), size_t(1));
}

void TestDeviceSession::shouldCarryHighBytesFromTheReplyToTheSetLine()
{
    devsim::DeviceServer device({deviceWith(devsim::FaultKind::None), false});
    // A lead byte swallows the comma after 9600, so every later field moves one
    // place forward; the timeout is a lead byte before a digit, the interval ends
    // in a lone lead byte. The version holds bytes that are no GBK at all.
    const std::string version("V1\x80\xFF\xB0\r\n");
    const std::string reply("+++@@@AAA=9600\xB0,odd,none,19200,even,38400,none,57600,odd,\xB0"
                            "1,200\xB0");
    device.setOverride([=](const std::string &line) -> std::optional<devsim::Reply> {
        if (line == kVersionLine)
            return devsim::Reply{{version, {}}};
        if (line == kQueryLine)
            return devsim::Reply{{reply, {}}};
        return std::nullopt;
    });
    QVERIFY(device.start());
    DeviceSession session;
    session.setPortNumber(portNumberOf(device));
    QCOMPARE(session.connect(), ConnectResult::Accepted);
    QCOMPARE(session.surface().version(), version);
    QCOMPARE(session.surface().replyText(), reply);

    const QList<int> selected = {3, 0, 4, 2, 5, 0, 6, 1};
    for (int field = 0; field < 8; ++field)
        QCOMPARE(session.form().selectedIndex(field), selected[field]);
    QCOMPARE(session.form().text(kTimeoutField), std::string("\xB0"
                                                             "1"));
    QCOMPARE(session.form().text(kIntervalField), std::string("200\xB0"));

    QVERIFY(session.writeParameters().replied());
    const Lines lines = linesOf(device);
    QVERIFY(lines.size() > 3);
    QCOMPARE(lines[3], std::string("+++@@@AAA=9600,none,19200,even,38400,none,57600,odd,\xB0"
                                   "1,200\xB0\r\n"));
}

void TestDeviceSession::shouldTakeASplitReplyWholeWhileTheSessionIsBusy()
{
    // The device sends each reply in two halves 20 ms apart; the session's
    // thread is held up by other work for 200 ms once it has handled the first
    // half of the first reply ("+++@@@AAA=s", without the word the handshake
    // looks for). The line was never silent for 80 ms: the reply is whole, and
    // the device is found in settings mode, not refusing it.
    const std::string accepted = "+++@@@AAA=setting ok\r\n";
    const qsizetype firstHalf = qsizetype(accepted.size() / 2);
    devsim::DeviceOptions options = deviceWith(devsim::FaultKind::Split);
    options.fault.ms = 20;
    devsim::DeviceServer device({options, false});
    QVERIFY(device.start());
    DeviceSession session;
    session.setPortNumber(portNumberOf(device));
    // After the link's own handler: once the first half is in the framing, the
    // thread gets a piece of work that keeps it busy.
    SessionEvents &events = SessionEvents::ofThisThread();
    Clock::time_point busyFrom {}, busyUntil {};
    qsizetype handled = 0;
    const auto handler = session.port().onByte;
    session.port().onByte = [&](int value) {
        handler(value);
        if (++handled != firstHalf)
            return;
        events.post([&] {
            busyFrom = Clock::now();
            std::this_thread::sleep_for(200ms);
            busyUntil = Clock::now();
        });
    };

    QCOMPARE(session.connect(), ConnectResult::Accepted);
    QVERIFY(session.surface().messages().empty());
    const std::vector<devsim::SentReply> replies = device.sentReplies();
    QVERIFY(!replies.empty());
    QCOMPARE(replies.front().bytes, accepted);
    // The second half came off the line while the thread was busy, and the
    // thread stayed busy past the 80 ms that would have ended the frame.
    const auto secondHalfTakes = std::chrono::milliseconds((qsizetype(accepted.size()) - firstHalf) * 105 / 100);
    QVERIFY(busyFrom != Clock::time_point {});
    QVERIFY(busyFrom < replies.front().lastByteAt - secondHalfTakes);
    QVERIFY(busyUntil > replies.front().lastByteAt + 80ms);
}

void TestDeviceSession::shouldCostNoProcessorTimeWhileWaitingForTheDevice_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<ConnectResult>("result");
    QTest::addColumn<int>("atLeastTries");
    // A refusing device answers every try: each answer is a frame whose silence
    // a collector waits out (a spinning one keeps a core busy 80 ms a try). A
    // silent one leaves the session in its 2-second reply waits.
    QTest::newRow("a device that refuses settings mode") << "refuse" << ConnectResult::Refused << 8;
    QTest::newRow("a device that does not answer") << "silent" << ConnectResult::NoReply << 2;
}

void TestDeviceSession::shouldCostNoProcessorTimeWhileWaitingForTheDevice()
{
    QFETCH(QString, fault);
    QFETCH(ConnectResult, result);
    QFETCH(int, atLeastTries);
    // The simulator runs as a program of its own: what this process spends is the session's.
    DeviceProgram device(QStringLiteral("waited-for ") + fault, {"--demo", "--fault", fault});
    QVERIFY(device.ready());
    DeviceSession session;
    session.setPortNumber(PortRegistry::numberFor(device.terminalPath()));
    // Tries again for 3 s, as a program that waits for the device's power-on does.
    int tries = 0;
    const auto start = Clock::now();
    const std::chrono::microseconds cpuBefore = processCpuTime();
    QCOMPARE(session.connect([&](HandshakeResult) {
        ++tries;
        return Clock::now() - start < 3s;
    }),
             result);
    const std::chrono::microseconds cpu = processCpuTime() - cpuBefore;
    const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);

    QVERIFY(wall >= 3s);
    QVERIFY2(tries >= atLeastTries, qPrintable(QString::number(tries)));
    const double share = double(cpu.count()) / double(wall.count());
    qInfo("%.1f ms of processor time in %.1f s of waiting (%.2f %% of a core), %d tries", double(cpu.count()) / 1000.0,
          double(wall.count()) / 1e6, share * 100.0, tries);
    // Far below what a spin costs (a third of a core while refused), far
    // above what a blocked wait costs under a sanitizer on a loaded machine.
    QVERIFY2(share < 0.10, qPrintable(QStringLiteral("%1 % of a core").arg(share * 100.0, 0, 'f', 2)));
}

QTEST_GUILESS_MAIN(TestDeviceSession)
#include "tst_device_session.moc"
