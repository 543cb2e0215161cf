// The adapter pulled out (the pseudo-terminal's device end closed) at every
// moment of every command: in a reopen pause, right after a line went out,
// while a reply is being gathered, while a message is on screen. Each case runs
// the real window, serial port service and framing against the simulated
// device, and ends by looking at what the process still holds.
#include "support/device_lines.h"
#include "support/fault_bench.h"

#include <QMessageBox>
#include <QSerialPort>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>

using namespace quorvex;
using namespace quorvex::qt;
using namespace faults;
using namespace std::chrono_literals;
using devsim::Burst;
using devsim::FaultKind;
using devsim::Reply;

namespace {
// A reply as the device trickles it, one byte every `gap`: still being
// gathered for as long as the test needs.
Reply trickle(const std::string &text, std::chrono::milliseconds gap)
{
    Reply reply;
    for (char c : text)
        reply.push_back(Burst{std::string(1, c), reply.empty() ? 0ms : gap});
    return reply;
}
} // namespace

class TestFaultUnplug : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void shouldSurviveTheAdapterPulledOut_data();
    void shouldSurviveTheAdapterPulledOut();
    void shouldWorkAgainOnceTheAdapterIsBack();
};

void TestFaultUnplug::initTestCase()
{ warmUpOnce(); }

void TestFaultUnplug::shouldSurviveTheAdapterPulledOut_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QList<QByteArray>>("expectedMessages");
    QTest::addColumn<QStringList>("expectedCaptions");

    const QByteArray openFailed = system_texts::openFailed;
    const QByteArray connectFailed = system_texts::connectFailed;
    const QByteArray readFailed = system_texts::readFailed;
    const QByteArray portReopenFailed = system_texts::portReopenFailed;
    const QList<QByteArray> none;
    // The connect: its own first pause, a pause between handshake lines, the
    // enter-settings line just sent, its reply half there, the refusal on screen.
    QTest::newRow("connect, during its first pause") << "connect" << "reopen pause" << QList<QByteArray>{openFailed} << kIdle;
    QTest::newRow("connect, during a handshake pause")
        << "connect" << "handshake pause" << QList<QByteArray>{portReopenFailed, connectFailed} << kIdle;
    QTest::newRow("connect, right after a send") << "connect" << "after send" << QList<QByteArray>{connectFailed} << kIdle;
    QTest::newRow("connect, while a frame is gathered")
        << "connect" << "gathering" << QList<QByteArray>{connectFailed} << kIdle;
    QTest::newRow("connect, while a message is up") << "connect" << "message" << QList<QByteArray>{connectFailed} << kIdle;

    QTest::newRow("read, during the reopen pause")
        << "read" << "reopen pause" << QList<QByteArray>{portReopenFailed, readFailed} << kIdle;
    QTest::newRow("read, right after a send") << "read" << "after send" << QList<QByteArray>{readFailed} << kIdle;
    // Part of a reply is a reply: the read ends as a success and the next command meets the loss.
    QTest::newRow("read, while a frame is gathered") << "read" << "gathering" << none << kConnectedIdle;
    QTest::newRow("read, while a message is up") << "read" << "message" << QList<QByteArray>{readFailed} << kIdle;

    QTest::newRow("set, during the reopen pause")
        << "set" << "reopen pause" << QList<QByteArray>{portReopenFailed, readFailed} << kIdle;
    QTest::newRow("set, right after a send") << "set" << "after send" << QList<QByteArray>{readFailed} << kIdle;
    QTest::newRow("set, while a frame is gathered") << "set" << "gathering" << none << kConnectedIdle;
    QTest::newRow("set, while a message is up") << "set" << "message" << QList<QByteArray>{readFailed} << kIdle;

    QTest::newRow("send, during the reopen pause") << "send" << "reopen pause" << QList<QByteArray>{portReopenFailed} << kIdle;
    // The send waits for nothing: it has ended before the loss, which only closes the port.
    QTest::newRow("send, right after a send") << "send" << "after send" << none << kConnectedIdle;
    QTest::newRow("send, while a frame is gathered") << "send" << "gathering" << none << kConnectedIdle;
    QTest::newRow("send, while a message is up") << "send" << "message" << QList<QByteArray>{portReopenFailed} << kIdle;

    QTest::newRow("disconnect, during the reopen pause")
        << "disconnect" << "reopen pause" << QList<QByteArray>{portReopenFailed} << kIdle;
    QTest::newRow("disconnect, right after a send") << "disconnect" << "after send" << none << kIdle;
    QTest::newRow("disconnect, while a frame is gathered") << "disconnect" << "gathering" << none << kIdle;
    QTest::newRow("disconnect, while a message is up")
        << "disconnect" << "message" << QList<QByteArray>{portReopenFailed} << kIdle;
}

void TestFaultUnplug::shouldSurviveTheAdapterPulledOut()
{
    QFETCH(QString, command);
    QFETCH(QString, moment);
    QFETCH(QList<QByteArray>, expectedMessages);
    QFETCH(QStringList, expectedCaptions);

    Bench b;
    MainWindow &w = b.window();
    const resources::Snapshot before = resources::Snapshot::take();
    if (command != "connect")
        connectBench(b);
    // The line each command sends, and the button that starts it.
    QPushButton *button = command == "read" ? w.readButton()
        : command == "set"                  ? w.setButton()
        : command == "send"                 ? w.sendButton()
                                            : w.connectButton();
    const auto isCommandLine = [command](const std::string &line) {
        if (command == "connect")
            return line == kEnterSettingsLine;
        if (command == "read")
            return line == kQueryLine;
        if (command == "set")
            return line.starts_with(kCommandPrefix) && line.find(',') != std::string::npos;
        if (command == "send")
            return line == kVersionLine;
        return line == kWorkingLine;
    };
    w.sendBox()->writeText(QStringLiteral("+++@@@AAA=Ver"));

    bool unplugged = false;
    const auto unplug = [&] {
        if (!unplugged) {
            unplugged = true;
            b.device.unplug();
        }
    };
    auto lineArrived = std::make_shared<std::atomic<bool>>(false);
    QSerialPort holder(b.terminalPath());

    if (moment == "reopen pause") {
        when(&w, [&] { return busy(b) && !b.app().session().port().isOpen(); }, unplug);
    } else if (moment == "handshake pause") {
        when(&w, [&] { return busy(b) && b.lines().size() == 1 && !b.app().session().port().isOpen(); }, unplug);
    } else if (moment == "after send" || moment == "gathering") {
        // The device holds its reply back (or trickles it), so the loss comes before it is complete.
        const Reply reply = moment == "after send"
            ? Reply{Burst{kQueryReply, 600ms}}
            : trickle(command == "connect" ? devsim::kSettingsAcceptedReply : kQueryReply, 30ms);
        b.device.setOverride([=](const std::string &line) -> std::optional<Reply> {
            if (!isCommandLine(line))
                return std::nullopt;
            lineArrived->store(true);
            return reply;
        });
        if (moment == "after send")
            when(&w, [=] { return lineArrived->load(); }, unplug);
        else
            when(&w, [&, lineArrived] { return lineArrived->load() && b.app().session().framing().isCollectorRunning(); },
                 unplug);
    } else { // a message is up
        if (command == "connect") {
            b.device.setOverride([](const std::string &line) -> std::optional<Reply> {
                if (line != kEnterSettingsLine)
                    return std::nullopt;
                return Reply{Burst{devsim::kSettingsRefusedReply, 0ms}};
            });
        } else if (command == "read" || command == "set") {
            b.device.setFault({FaultKind::Silent, 0});
        } else {
            // Another program takes the port during the reopen pause: the reopen fails with a message.
            when(&w, [&] { return busy(b) && !b.app().session().port().isOpen(); }, [&] { QVERIFY(holder.open(QIODevice::ReadWrite)); });
        }
        b.messages->onShown = [&](QMessageBox *box) {
            unplug();
            QTimer::singleShot(20, box, [box] { box->button(QMessageBox::Ok)->click(); });
        };
    }

    QElapsedTimer clock;
    clock.start();
    b.click(button);
    // A send has ended before its fault comes.
    QVERIFY(waitFor([&] { return unplugged; }));
    const qint64 clickToEnd = clock.elapsed();
    b.device.setOverride({});
    holder.close();

    // The longest command here is two reopen pauses and a reply wait of 2 s.
    QVERIFY2(clickToEnd < 2400 + 4000, qPrintable(QString::number(clickToEnd)));
    QCOMPARE(b.messages->gbkTexts(), expectedMessages);
    QCOMPARE(b.captions(), expectedCaptions);
    QVERIFY(b.allButtonsEnabled());
    QCOMPARE(b.link().connected, expectedCaptions == kConnectedIdle ? 1 : 0);
    // A port on a vanished device does not stay open, whatever the command thought of it.
    QVERIFY(waitFor([&] { return !b.app().session().port().isOpen(); }));
    checkNothingLeftBehind(b, before);
}

void TestFaultUnplug::shouldWorkAgainOnceTheAdapterIsBack()
{
    Bench b;
    MainWindow &w = b.window();
    const resources::Snapshot before = resources::Snapshot::take();
    connectBench(b);
    when(&w, [&] { return busy(b) && !b.app().session().port().isOpen(); }, [&] { b.device.unplug(); });
    b.click(w.readButton());
    QCOMPARE(b.messages->gbkTexts(), (QList<QByteArray>{system_texts::portReopenFailed, system_texts::readFailed}));

    // Plugged in again: a new terminal behind the same port name.
    b.device.stop();
    QVERIFY(b.device.start("bench-device"));
    openPortList(b);
    choosePort(b, 0);
    QVERIFY(waitFor([&] { return pointsAtDevice(b); }));
    b.click(w.readButton());
    QCOMPARE(b.messages->gbkTexts(), (QList<QByteArray>{system_texts::portReopenFailed, system_texts::readFailed}));
    QCOMPARE(b.captions(), kConnectedIdle);
    QCOMPARE(b.lines().mid(b.lines().size() - 4),
             (QList<QByteArray>{kEnterSettingsLine, kVersionLine, kQueryLine, kQueryLine}));
    QCOMPARE(w.baudBox(1)->selectedItemText(), QStringLiteral("9600"));
    b.click(w.connectButton());
    checkNothingLeftBehind(b, before);
}

QTEST_MAIN(TestFaultUnplug)
#include "tst_fault_unplug.moc"
