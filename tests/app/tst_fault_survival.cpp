// Faults around the port and the timing of the device: bytes that come when no
// command asks for them, a port that another program takes or that disappears,
// a chosen port that does not reopen, and choices in the port list nested
// inside a command's waits. Each case runs the real window, serial port
// service and framing against the simulated device, and ends by looking at
// what the process still holds.
#include "link/serial_port.h"
#include "support/device_lines.h"
#include "support/fault_bench.h"

#include <QMessageBox>
#include <QSerialPort>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

using namespace quorvex;
using namespace quorvex::qt;
using namespace faults;
using namespace std::chrono_literals;
using devsim::Burst;
using devsim::FaultKind;
using devsim::Reply;

namespace {
QList<QByteArray> linesHolding(const QList<QByteArray> &lines, const QByteArray &text)
{
    QList<QByteArray> out;
    for (const QByteArray &l : lines) {
        if (l.contains(text))
            out << l;
    }
    return out;
}
} // namespace

class TestFaultSurvival : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void shouldNeverShowStaleBytesInTheNextReply_data();
    void shouldNeverShowStaleBytesInTheNextReply();
    void shouldReportAPortThatAnotherProgramTakesBetweenCommands();
    void shouldReportAPortThatVanishesBetweenTheListAndTheOpen();
    void shouldDropTheLinkWhenAChosenPortFailsToReopen_data();
    void shouldDropTheLinkWhenAChosenPortFailsToReopen();
    void shouldCompleteNestedPortChoicesInsideAWait_data();
    void shouldCompleteNestedPortChoicesInsideAWait();
};

void TestFaultSurvival::initTestCase()
{ warmUpOnce(); }

void TestFaultSurvival::shouldNeverShowStaleBytesInTheNextReply_data()
{
    QTest::addColumn<QString>("moment");
    QTest::newRow("the device talks during the next command's reopen pause") << "reopen pause";
    QTest::newRow("a reply after the 2-second wait, while the failure is on screen") << "message";
    QTest::newRow("a reply after the 2-second wait, once the link is down") << "link down";
}

void TestFaultSurvival::shouldNeverShowStaleBytesInTheNextReply()
{
    QFETCH(QString, moment);
    Bench b;
    MainWindow &w = b.window();
    const resources::Snapshot before = resources::Snapshot::take();
    connectBench(b);
    const std::string stale = "+++@@@AAA=STALE,odd,STALE,odd,STALE,odd,STALE,odd,9999,9999\r\n";
    QList<QByteArray> expectedMessages;

    if (moment == "reopen pause") {
        // The device answers a free line only once the read has closed the port for its pause.
        auto release = std::make_shared<std::atomic<bool>>(false);
        b.device.setOverride([=](const std::string &line) -> std::optional<Reply> {
            if (line != "+++@@@AAA=chatter\r\n")
                return std::nullopt;
            QElapsedTimer waited;
            waited.start();
            while (!release->load() && waited.elapsed() < kDeadlineMs)
                std::this_thread::sleep_for(1ms);
            return Reply{Burst{stale, 0ms}};
        });
        w.sendBox()->writeText(QStringLiteral("+++@@@AAA=chatter"));
        b.click(w.sendButton());
        when(&w, [&] { return w.readButton()->text() == "读取中" && !b.app().session().port().isOpen(); },
               [=] { release->store(true); });
    } else {
        // The query of a read is answered too late for its wait.
        b.device.setOverride([=](const std::string &line) -> std::optional<Reply> {
            if (line != kQueryLine)
                return std::nullopt;
            return Reply{Burst{stale, moment == "message" ? 2400ms : 2800ms}};
        });
        if (moment == "message") {
            // The message stays up until the late frame is in the receive box.
            b.messages->onShown = [&](QMessageBox *box) {
                QElapsedTimer up;
                up.start();
                when(box, [&, up] { return w.receiveBox()->text().contains(u"STALE") || up.elapsed() > kDeadlineMs; },
                     [box] { box->button(QMessageBox::Ok)->click(); });
            };
        }
        b.click(w.readButton());
        QCOMPARE(b.captions(), kIdle);
        if (moment == "link down") {
            // The port is closed now; the late reply waits in the terminal's queue.
            QVERIFY(!b.app().session().port().isOpen());
            QVERIFY(b.device.sentReplies().empty());
            QVERIFY(waitFor([&] { return b.device.sentReplies().size() == 1; }));
        }
        b.device.setOverride({});
        expectedMessages << system_texts::readFailed;
    }

    b.click(w.readButton());
    QCOMPARE(b.messages->gbkTexts(), expectedMessages);
    QCOMPARE(b.captions(), kConnectedIdle);
    // The device did say it, and it was never taken for a reply.
    const auto sent = b.device.sentReplies();
    QVERIFY(std::any_of(sent.begin(), sent.end(), [&](const devsim::SentReply &r) { return r.bytes == stale; }));
    QCOMPARE(w.receiveBox()->text(), QString::fromLatin1(kQueryReply));
    QCOMPARE(w.versionBox()->text(), QString::fromLatin1(devsim::kVersionReply));
    QCOMPARE(w.baudBox(1)->selectedItemText(), QStringLiteral("9600"));
    QCOMPARE(w.parityBox(4)->selectedItemText(), QStringLiteral("none"));
    QCOMPARE(w.timeoutBox()->text(), QStringLiteral("1000"));
    if (moment == "reopen pause") {
        // The stale bytes were all on the line before the read's query reached the device.
        const auto lines = b.device.receivedLines();
        const auto staleReply = std::find_if(sent.begin(), sent.end(), [&](const auto &r) { return r.bytes == stale; });
        QCOMPARE(lines.back().line, kQueryLine);
        QVERIFY(staleReply->lastByteAt < lines.back().at);
    }
    b.click(w.connectButton());
    checkNothingLeftBehind(b, before);
}

void TestFaultSurvival::shouldReportAPortThatAnotherProgramTakesBetweenCommands()
{
    Bench b;
    MainWindow &w = b.window();
    const resources::Snapshot before = resources::Snapshot::take();
    connectBench(b);
    // While the tool holds the port, other programs are refused, and the link
    // carries on: one that reads lock files as Linux serial programs do (the
    // core's own serial port) and one that reads them as Qt does.
    {
        SerialPort second;
        const std::optional<PortIdentity> identity = PortRegistry::identityFor(b.app().session().port().portNumber());
        QVERIFY(identity);
        QCOMPARE(second.open(*identity, LineSettings{}, {}, {}), PortOpenError::Busy);
        QVERIFY(!second.isOpen());
        QSerialPort qtPort(b.terminalPath());
        QVERIFY(!qtPort.open(QIODevice::ReadWrite));
        QCOMPARE(qtPort.error(), QSerialPort::PermissionError);
    }
    b.click(w.readButton());
    QVERIFY(b.messages->messages().isEmpty());

    QSerialPort other(b.terminalPath());

    // Once the link is down the other program gets it, and the next command says so.
    b.click(w.connectButton());
    QCOMPARE(b.captions(), kIdle);
    QVERIFY(other.open(QIODevice::ReadWrite));
    b.device.clearRecords();
    b.click(w.readButton());
    QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::openFailed});
    QCOMPARE(b.captions(), kIdle);
    QVERIFY(b.allButtonsEnabled());
    QVERIFY(b.lines().isEmpty());

    // Given back, the port serves the next command as if nothing had happened.
    other.close();
    b.click(w.readButton());
    QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::openFailed});
    QCOMPARE(b.captions(), kConnectedIdle);
    QCOMPARE(linesHolding(b.lines(), "?"), (QList<QByteArray>{kQueryLine, kQueryLine}));
    b.click(w.connectButton());
    checkNothingLeftBehind(b, before);
}

void TestFaultSurvival::shouldReportAPortThatVanishesBetweenTheListAndTheOpen()
{
    Bench b;
    MainWindow &w = b.window();
    const resources::Snapshot before = resources::Snapshot::take();
    openPortList(b);
    QCOMPARE(PortRegistry::devicePathFor(w.portBox()->itemValue(0)), b.device.terminalPath());
    b.device.unplug();
    b.click(w.connectButton());
    QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::openFailed});
    QCOMPARE(b.captions(), kIdle);
    QVERIFY(b.allButtonsEnabled());
    QVERIFY(b.lines().isEmpty());

    // A new adapter under the same name: once the list is opened and it is chosen, it works.
    b.device.stop();
    QVERIFY(b.device.start("bench-device"));
    openPortList(b);
    choosePort(b, 0);
    QVERIFY(waitFor([&] { return pointsAtDevice(b); }));
    b.click(w.connectButton());
    QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::openFailed});
    QCOMPARE(b.captions(), kConnectedIdle);
    b.click(w.connectButton());
    QCOMPARE(b.captions(), kIdle);
    checkNothingLeftBehind(b, before);
}

void TestFaultSurvival::shouldDropTheLinkWhenAChosenPortFailsToReopen_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the adapter was pulled before the choice") << "pulled";
    QTest::newRow("another program takes the port during the pause") << "taken";
}

void TestFaultSurvival::shouldDropTheLinkWhenAChosenPortFailsToReopen()
{
    QFETCH(QString, how);
    Bench b;
    MainWindow &w = b.window();
    const resources::Snapshot before = resources::Snapshot::take();
    connectBench(b);
    QSerialPort other(b.terminalPath());
    bool handled = false;
    QObject::connect(w.portBox(), &DropDownList::itemSelected, &w, [&] { handled = true; });
    if (how == "pulled")
        b.device.unplug();
    else
        when(&w, [&] { return !b.app().session().port().isOpen(); }, [&] { QVERIFY(other.open(QIODevice::ReadWrite)); });
    const int chosenNumber = w.portBox()->itemValue(0);
    choosePort(b, 0);
    QVERIFY(waitFor([&] { return handled; }));
    other.close();
    QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::portReopenFailed});
    QCOMPARE(b.captions(), kIdle);
    QVERIFY(b.allButtonsEnabled());
    QCOMPARE(b.link().connected, 0);
    QVERIFY(!b.app().session().port().isOpen());
    QCOMPARE(b.app().session().port().portNumber(), chosenNumber);
    QVERIFY(b.lines().isEmpty());
    checkNothingLeftBehind(b, before);
}

void TestFaultSurvival::shouldCompleteNestedPortChoicesInsideAWait_data()
{
    QTest::addColumn<int>("replyDelayMs");
    QTest::addColumn<QList<QByteArray>>("expectedMessages");
    QTest::addColumn<QStringList>("expectedCaptions");
    // The two pauses overlap: the port is closed from just after the query
    // until some 200 ms later, and both handlers have reopened it by then.
    QTest::newRow("the reply comes after both reopens") << 900 << QList<QByteArray>() << kConnectedIdle;
    QTest::newRow("the reply comes while a choice holds the port closed")
        << 60 << QList<QByteArray>{system_texts::readFailed} << kIdle;
}

void TestFaultSurvival::shouldCompleteNestedPortChoicesInsideAWait()
{
    QFETCH(int, replyDelayMs);
    QFETCH(QList<QByteArray>, expectedMessages);
    QFETCH(QStringList, expectedCaptions);
    Bench b;
    MainWindow &w = b.window();
    const resources::Snapshot before = resources::Snapshot::take();
    connectBench(b);
    b.device.setFault({FaultKind::Slow, replyDelayMs});
    w.baudBox(1)->selectItem(-1);

    // The first choice comes once the query has reached the device, the second
    // inside the first one's pause; each handler that ends is counted.
    int choicesMade = 0;
    int choicesEnded = 0;
    QObject::connect(w.portBox(), &DropDownList::itemSelected, &w, [&] { ++choicesEnded; });
    when(&w, [&] { return b.lines().size() == 1; }, [&] {
        ++choicesMade;
        choosePort(b, 0);
        when(&w, [&] { return !b.app().session().port().isOpen(); }, [&] {
            ++choicesMade;
            choosePort(b, 0);
        });
    });
    b.click(w.readButton());
    QVERIFY(waitFor([&] { return choicesEnded == 2; }));

    QCOMPARE(choicesMade, 2);
    QCOMPARE(b.messages->gbkTexts(), expectedMessages);
    QCOMPARE(b.captions(), expectedCaptions);
    QVERIFY(b.allButtonsEnabled());
    QCOMPARE(b.lines(), QList<QByteArray>{kQueryLine}); // a choice sends nothing
    if (expectedMessages.isEmpty()) {
        QVERIFY(b.app().session().port().isOpen());
        QCOMPARE(w.baudBox(1)->selectedItemText(), QStringLiteral("9600"));
    } else {
        QCOMPARE(w.baudBox(1)->selectedIndex(), -1);
    }
    b.device.setFault({});
    b.click(w.readButton());
    QCOMPARE(w.baudBox(1)->selectedItemText(), QStringLiteral("9600"));
    b.click(w.connectButton());
    checkNothingLeftBehind(b, before);
}

QTEST_MAIN(TestFaultSurvival)
#include "tst_fault_survival.moc"
