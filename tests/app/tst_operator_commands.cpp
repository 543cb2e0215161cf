// The operator commands end to end: the real window, the real serial port
// service on a pseudo-terminal, and the simulated device behind it.
#include "support/bytes.h"
#include "support/device_lines.h"
#include "support/system_texts.h"
#include "support/wire_device.h"

#include <QMessageBox>
#include <QSerialPort>
#include <QTest>

using namespace quorvex;
using namespace quorvex::qt;
using devsim::Burst;
using devsim::FaultKind;
using devsim::Reply;
using namespace std::chrono_literals;

namespace {
// The three lines a full connect sends, in sending order. Tests compare it with the whole device
// record after a connect, or with the first three lines when another button had to connect first.
const QList<QByteArray> kHandshake = {kEnterSettingsLine, kVersionLine, kQueryLine};

// The reply wait is 100 polls of 20 ms after the line went out; a message that
// comes sooner than this after the device read the line was not waited for.
constexpr auto kReplyWaitAtLeast = 1900ms;

// Gives fractional milliseconds: a duration with a double count converts without duration_cast and
// cuts nothing off. The result is negative when `to` lies before `from`.
double msBetween(devsim::Clock::time_point from, devsim::Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Puts the fault into the demo device's options before the Bench is built, so it holds from the
// first line on. Tests that need a working link first call setFault() after connectBench()
// instead.
devsim::DeviceOptions deviceWith(FaultKind kind, int ms = 0)
{
    devsim::DeviceOptions o = Bench::demoDevice();
    o.fault = {kind, ms};
    return o;
}
} // namespace

// Each slot builds its own Bench, so a connection made in one test or data row is not there in the
// next. The usual course is to arm the watchers with when(), click a button, and then compare the
// device's record, the messages, the captions and the link state. These checks stand straight
// after click(), so they rely on it returning when the command is over.
class TestOperatorCommands : public QObject {
    Q_OBJECT
private slots:
    void shouldConnectWithTheHandshakeInOrder();
    void shouldRefuseAConnectWithoutTheLowerCaseWord_data();
    void shouldRefuseAConnectWithoutTheLowerCaseWord();
    void shouldReportAConnectWithoutReply_data();
    void shouldReportAConnectWithoutReply();
    void shouldReportAPortThatCannotBeOpened_data();
    void shouldReportAPortThatCannotBeOpened();
    void shouldConnectWhenOnlyTheQueryGoesUnanswered();
    void shouldDisconnectWithTheWorkingLine();
    void shouldDisconnectQuietlyFromADeviceThatIsOff();
    void shouldConnectFirstForReadSetAndSend_data();
    void shouldConnectFirstForReadSetAndSend();
    void shouldReadAndSetWhileConnected();
    void shouldSetWhatTheBoxesShowAfterThePause();
    void shouldDropTheLinkWhenTheDeviceStopsAnswering_data();
    void shouldDropTheLinkWhenTheDeviceStopsAnswering();
    void shouldReportAReopenThatFailsInsideTheHandshake();
    void shouldReportAReopenThatFailsInsideARead();
    void shouldKeepTheDevicesBytesFromReplyToSetLine();
    void shouldSendTheSendBoxAsOneLine_data();
    void shouldSendTheSendBoxAsOneLine();
    void shouldEndQuietlyWhenTheWindowClosesDuringAWait_data();
    void shouldEndQuietlyWhenTheWindowClosesDuringAWait();
    void shouldSendNothingOnExitWhileConnected();
};

void TestOperatorCommands::shouldConnectWithTheHandshakeInOrder()
{
    Bench b;
    QCOMPARE(b.window().portBox()->currentText(), b.window().portBox()->itemText(0));
    QStringList duringConnect;
    // The disabled button and the busy caption are gone again once click() returns, so the watcher
    // must be armed before the click and copy the captions out.
    when(&b.window(), [&] { return !b.window().connectButton()->isEnabled(); },
         [&] { duringConnect = b.captions(); });
    b.click(b.window().connectButton());

    QCOMPARE(duringConnect, (QStringList{"连接中", "读取", "设置", "发送"}));
    QCOMPARE(b.lines(), kHandshake);
    // Two 200 ms pauses stand before the first line: the connect's own open and the exchange's reopen.
    QVERIFY2(b.msAfterClick(0) >= 400, qPrintable(QString::number(b.msAfterClick(0))));
    // Each further line has a reopen pause of its own, so two lines lie at least 200 ms apart.
    QVERIFY(b.msAfterClick(1) - b.msAfterClick(0) >= 200);
    QVERIFY(b.msAfterClick(2) - b.msAfterClick(1) >= 200);
    QCOMPARE(b.window().versionBox()->text(), QString::fromLatin1(devsim::kVersionReply));
    // The parameters lie as pairs of baud rate and parity, followed by the timeout. Box n has its
    // baud rate at 2(n-1) and its parity one further: parity box 4 is at 2*3+1 = 7, and the
    // timeout comes next at 8.
    const devsim::Parameters p = b.device.parameters();
    QCOMPARE(stdbytes(gbkOf(b.window().baudBox(1)->selectedItemText())), p[0]);
    QCOMPARE(stdbytes(gbkOf(b.window().parityBox(4)->selectedItemText())), p[7]);
    QCOMPARE(stdbytes(gbkOf(b.window().timeoutBox()->text())), p[8]);
    // The query is the last line of the handshake and stays in the send box, so a press of the
    // send button straight after a connect sends it again.
    QCOMPARE(b.window().sendBox()->text(), QString::fromLatin1(kQueryLine));
    QCOMPARE(b.link().connected, 1);
    QCOMPARE(b.captions(), kConnectedIdle);
    QVERIFY(b.allButtonsEnabled());
    QVERIFY(b.messages->messages().isEmpty());
}

// All three replies do arrive, so the refusal comes from their content alone. The first row has
// the word in capitals and the second differs from it in one letter, which shows that the search
// respects case.
void TestOperatorCommands::shouldRefuseAConnectWithoutTheLowerCaseWord_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("the word in capitals only") << QByteArray("+++@@@AAA=SETTING\r\n");
    QTest::newRow("a capital first letter") << QByteArray("Setting\r\n");
    QTest::newRow("no word at all") << QByteArray("+++@@@AAA=busy\r\n");
}

void TestOperatorCommands::shouldRefuseAConnectWithoutTheLowerCaseWord()
{
    QFETCH(QByteArray, reply);
    Bench b;
    // The same reply answers whatever line comes, so a connect that went on after the refusal
    // would show as a second line in the record.
    b.device.setOverride([reply](const std::string &) -> std::optional<Reply> { return Reply{burstOf(reply)}; });
    b.click(b.window().connectButton());
    QCOMPARE(b.lines(), QList<QByteArray>{kEnterSettingsLine});
    QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::connectFailed});
    QCOMPARE(b.captions(), kIdle);
    QVERIFY(b.allButtonsEnabled());
    QCOMPARE(b.link().connected, 0);
}

// The second column is the handshake up to and including the line that gets no reply: nothing
// after it may be sent.
void TestOperatorCommands::shouldReportAConnectWithoutReply_data()
{
    QTest::addColumn<std::string>("unanswered");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::newRow("no reply to the enter-settings line")
        << std::string(kEnterSettingsLine) << QList<QByteArray>{kEnterSettingsLine};
    QTest::newRow("settings mode accepted, no reply to the version line")
        << std::string(kVersionLine) << QList<QByteArray>{kEnterSettingsLine, kVersionLine};
}

void TestOperatorCommands::shouldReportAConnectWithoutReply()
{
    QFETCH(std::string, unanswered);
    QFETCH(QList<QByteArray>, lines);
    Bench b;
    // An empty Reply keeps the device silent for this line, while nullopt leaves the line to the
    // simulated device's own answer. That is how the second row gets through the enter-settings
    // step before it stalls.
    b.device.setOverride([unanswered](const std::string &line) -> std::optional<Reply> {
        if (line == unanswered)
            return Reply{};
        return std::nullopt;
    });
    const QString versionBefore = b.window().versionBox()->text();
    b.click(b.window().connectButton());
    QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::connectFailed});
    // first() needs a list that is not empty; the comparison above has already left the test if no
    // message came.
    const CaughtMessage &m = b.messages->messages().first();
    QCOMPARE(m.caption, QStringLiteral("信息："));
    QCOMPARE(m.buttonCount, 1);
    QVERIFY(!m.hasIcon && !m.hasOwner && m.applicationModal);
    // 400 ms of pauses, then 100 polls of 20 ms.
    QVERIFY2(b.msAfterClick(0) >= 400, qPrintable(QString::number(b.msAfterClick(0))));
    QCOMPARE(b.lines(), lines);
    // The wait that ran out belongs to the last line received, hence back(): with the version line
    // unanswered the record holds two lines, and the time from the first would include a reopen
    // pause.
    const double lineToMessageMs = msBetween(b.device.receivedLines().back().at, m.shownAt);
    QVERIFY2(lineToMessageMs >= double(kReplyWaitAtLeast.count()), qPrintable(QString::number(lineToMessageMs)));
    QCOMPARE(b.window().versionBox()->text(), versionBefore);
    QCOMPARE(b.captions(), kIdle);
    QVERIFY(b.allButtonsEnabled());
    QCOMPARE(b.link().connected, 0);
    QCOMPARE(b.link().frameReady, 1);
}

void TestOperatorCommands::shouldReportAPortThatCannotBeOpened_data()
{
    QTest::addColumn<bool>("heldByAnother");
    QTest::newRow("the device is gone") << false;
    QTest::newRow("another program holds the port") << true;
}

void TestOperatorCommands::shouldReportAPortThatCannotBeOpened()
{
    QFETCH(bool, heldByAnother);
    Bench b;
    // QSerialPort opens a port with exclusive access, so holding it here is enough to make the
    // window's own open fail. Declared after the Bench, it is destroyed before it.
    QSerialPort other(b.terminalPath());
    if (heldByAnother)
        QVERIFY(other.open(QIODevice::ReadWrite));
    else
        b.device.unplug();
    QString captionWhileMessageUp;
    // The caption has to be read while the message is up, since the checks after the click see the
    // finished state. The handler then presses OK itself, from a timer, so that it returns first.
    // With the box as its context the timer does not fire once the box is gone.
    b.messages->onShown = [&](QMessageBox *box) {
        captionWhileMessageUp = b.window().connectButton()->text();
        QTimer::singleShot(20, box, [box] { box->button(QMessageBox::Ok)->click(); });
    };
    b.click(b.window().connectButton());
    QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::openFailed});
    QCOMPARE(captionWhileMessageUp, QStringLiteral("连接"));
    QVERIFY(b.lines().isEmpty());
    QCOMPARE(b.captions(), kIdle);
    QVERIFY(b.allButtonsEnabled());
    QCOMPARE(b.link().connected, 0);
}

// The query's reply fills the parameter boxes but does not decide the connect: without it the link
// still counts as up and no message appears.
void TestOperatorCommands::shouldConnectWhenOnlyTheQueryGoesUnanswered()
{
    Bench b;
    b.device.setOverride([](const std::string &line) -> std::optional<Reply> {
        if (line == kQueryLine)
            return Reply{};
        return std::nullopt;
    });
    // 77 differs from the demo device's timeout of 1000, so finding it afterwards proves that the
    // box was not written. The baud rate box likewise stays without a selection, index -1.
    b.window().timeoutBox()->writeText(QStringLiteral("77"));
    b.click(b.window().connectButton());
    QCOMPARE(b.lines(), kHandshake);
    QCOMPARE(b.window().timeoutBox()->text(), QStringLiteral("77"));
    QCOMPARE(b.window().baudBox(1)->selectedIndex(), -1);
    QCOMPARE(b.captions(), kConnectedIdle);
    QCOMPARE(b.link().connected, 1);
    QVERIFY(b.messages->messages().isEmpty());
}

void TestOperatorCommands::shouldDisconnectWithTheWorkingLine()
{
    Bench b;
    connectBench(b);
    QStringList during;
    when(&b.window(), [&] { return !b.window().connectButton()->isEnabled(); }, [&] { during = b.captions(); });
    b.click(b.window().connectButton());
    QCOMPARE(during, kConnectedIdle); // the disconnect has no busy caption
    // The handshake is not in this record: after connectBench() the lines count from zero again.
    QCOMPARE(b.lines(), QList<QByteArray>{kWorkingLine});
    // The device's own mode shows that it acted on the line and left settings mode; the record
    // shows just that the line came.
    QCOMPARE(b.device.mode(), devsim::DeviceMode::NormalWork);
    QCOMPARE(b.captions(), kIdle);
    QVERIFY(b.allButtonsEnabled());
    QCOMPARE(b.link().connected, 0);
    QVERIFY(!b.app().session().port().isOpen());
}

// A disconnect treats a silent device as no error, unlike a read or a set under the same fault,
// which ends in a message. The line still goes out after the 200 ms pause and the link is taken
// down.
void TestOperatorCommands::shouldDisconnectQuietlyFromADeviceThatIsOff()
{
    Bench b;
    connectBench(b);
    // The fault comes after connectBench(), for a silent device would already fail the handshake.
    b.device.setFault({FaultKind::Silent, 0});
    b.click(b.window().connectButton());
    QVERIFY(b.messages->messages().isEmpty());
    QCOMPARE(b.lines(), QList<QByteArray>{kWorkingLine});
    QVERIFY(b.msAfterClick(0) >= 200);
    QCOMPARE(b.captions(), kIdle);
    QCOMPARE(b.link().connected, 0);
}

// commandLine holds the bytes expected at the end of the stream, a second CR LF included, and not
// the line the device makes of them. In the read row the query comes twice: once as the end of the
// handshake and once for the read itself.
void TestOperatorCommands::shouldConnectFirstForReadSetAndSend_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("commandLine");
    QTest::addColumn<QString>("busyCaption");
    QTest::newRow("read") << "读取按钮" << QByteArray(kQueryLine) << "读取中";
    // The polling interval box keeps the query reply's line end, so the set line carries it too.
    QTest::newRow("set") << "设置按钮"
                         << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,1000,100\r\n\r\n")
                         << "设置中";
    // After a connect the send box holds the query line, which then goes out with a second CR LF.
    QTest::newRow("send") << "发送按钮" << QByteArray("+++@@@AAA=?\r\n\r\n") << "发送中";
}

void TestOperatorCommands::shouldConnectFirstForReadSetAndSend()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, commandLine);
    QFETCH(QString, busyCaption);
    Bench b;
    // The UTF-8 bytes of the name sit in a temporary that lives until the end of this statement,
    // which is long enough for the lookup.
    QPushButton *pressed = b.window().button(button.toUtf8().constData());
    QString pressedCaptionDuringConnect;
    // Two stages are sampled during one click: first the pressed button's caption while the
    // connect runs, then its own busy caption once the command proper has begun.
    when(&b.window(), [&] { return b.window().connectButton()->text() == "连接中"; },
         [&] { pressedCaptionDuringConnect = pressed->text(); });
    QString busySeen;
    when(&b.window(), [&] { return pressed->text() == busyCaption; }, [&] { busySeen = pressed->text(); });
    b.click(pressed);

    QCOMPARE(pressedCaptionDuringConnect, pressed->text()); // idle while the connect runs
    QCOMPARE(busySeen, busyCaption);
    // The send waits for no reply: its line may still be on its way.
    QTRY_VERIFY_WITH_TIMEOUT(b.receivedBytes().endsWith(commandLine), 2000);
    const QList<QByteArray> lines = b.lines();
    QCOMPARE(lines.mid(0, 3), kHandshake);
    // The device ends a line at the first CR LF, and an extra CR LF makes no line of its own. For
    // the send row indexOf() gives 11, so left(13) keeps the query with one CR LF.
    QCOMPARE(lines.mid(3), (QList<QByteArray>{commandLine.left(commandLine.indexOf("\r\n") + 2)}));
    QCOMPARE(b.captions(), kConnectedIdle);
    QVERIFY(b.allButtonsEnabled());
    QVERIFY(b.messages->messages().isEmpty());
}

void TestOperatorCommands::shouldReadAndSetWhileConnected()
{
    Bench b;
    connectBench(b);
    MainWindow &w = b.window();
    w.baudBox(2)->selectItem(8); // 230400
    w.parityBox(3)->selectItem(2);
    w.intervalBox()->writeText(QStringLiteral("250"));
    b.click(w.setButton());
    // Baud rate and parity of boxes 1 to 4 come first, then timeout and interval: box 2's 230400
    // is the third field, box 3's even the sixth. The interval was written without a line end, so
    // a single CR LF closes the line.
    const QByteArray setLine = "+++@@@AAA=9600,none,230400,none,9600,even,9600,none,1000,250\r\n";
    QCOMPARE(b.lines(), QList<QByteArray>{setLine});
    QCOMPARE(b.device.parameters()[2], std::string("230400"));

    // Both boxes are moved away from what the device now holds. Otherwise a read that wrote
    // nothing would still pass the checks below.
    w.baudBox(2)->selectItem(0);
    w.intervalBox()->writeText(QString());
    b.click(w.readButton());
    QCOMPARE(b.lines().last(), kQueryLine);
    QCOMPARE(w.baudBox(2)->selectedItemText(), QStringLiteral("230400"));
    QCOMPARE(w.parityBox(3)->selectedItemText(), QStringLiteral("even"));
    QCOMPARE(w.intervalBox()->text(), QStringLiteral("250\r\n")); // the reply's line end stays
    QCOMPARE(b.captions(), kConnectedIdle);
    QVERIFY(b.messages->messages().isEmpty());
}

void TestOperatorCommands::shouldSetWhatTheBoxesShowAfterThePause()
{
    // The set line is built once the reopen pause is over: what the operator
    // changes during the pause goes out, what stood before the click does not.
    Bench b;
    connectBench(b);
    MainWindow &w = b.window();
    w.intervalBox()->writeText(QStringLiteral("250"));
    bool editedInThePause = false;
    // A busy set caption together with a closed port marks the reopen pause. The edits run inside
    // it, and the empty record noted with them proves that no set line had arrived yet.
    when(&w, [&] { return w.setButton()->text() == "设置中" && !b.app().session().port().isOpen(); }, [&] {
        w.baudBox(3)->setCurrentIndex(0); // 1200, as the operator chooses it
        w.parityBox(1)->setCurrentIndex(1); // odd
        w.intervalBox()->writeText(QStringLiteral("321"));
        editedInThePause = b.lines().isEmpty();
    });
    b.click(w.setButton());
    QVERIFY(editedInThePause);
    // Box 1's parity is the second field and box 3's baud rate the fifth. The 250 written before
    // the click appears nowhere: 321 has replaced it.
    QCOMPARE(b.lines(), QList<QByteArray>{"+++@@@AAA=9600,odd,9600,none,1200,none,9600,none,1000,321\r\n"});
    QCOMPARE(b.captions(), kConnectedIdle);
    QVERIFY(b.messages->messages().isEmpty());
}

void TestOperatorCommands::shouldDropTheLinkWhenTheDeviceStopsAnswering_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("read") << "读取按钮";
    QTest::newRow("set") << "设置按钮";
}

// Both commands report a missing reply with the same message, and both then take the link down:
// the port is closed and the connect button shows its idle caption again.
void TestOperatorCommands::shouldDropTheLinkWhenTheDeviceStopsAnswering()
{
    QFETCH(QString, button);
    Bench b;
    connectBench(b);
    b.device.setFault({FaultKind::Silent, 0});
    b.click(b.window().button(button.toUtf8().constData()));
    QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::readFailed});
    // The reopen pause, then 100 polls of 20 ms after the line went out.
    QCOMPARE(b.lines().size(), 1);
    const double lineToMessageMs = msBetween(b.device.receivedLines().front().at, b.messages->messages().first().shownAt);
    QVERIFY2(lineToMessageMs >= double(kReplyWaitAtLeast.count()), qPrintable(QString::number(lineToMessageMs)));
    QVERIFY2(b.msAfterClick(0) >= 200, qPrintable(QString::number(b.msAfterClick(0))));
    QCOMPARE(b.captions(), kIdle);
    QVERIFY(b.allButtonsEnabled());
    QCOMPARE(b.link().connected, 0);
    QVERIFY(!b.app().session().port().isOpen());
}

void TestOperatorCommands::shouldReportAReopenThatFailsInsideTheHandshake()
{
    Bench b;
    QSerialPort holder(b.terminalPath());
    // After the enter-settings reply, another program takes the port during the version line's reopen pause.
    when(&b.window(), [&] { return b.lines().size() == 1 && !b.app().session().port().isOpen(); },
         [&] { QVERIFY(holder.open(QIODevice::ReadWrite)); });
    b.click(b.window().connectButton());
    // One failure gives two messages, in this order: the reopen reports itself, then the connect
    // reports that it did not succeed.
    QCOMPARE(b.messages->gbkTexts(), (QList<QByteArray>{system_texts::portReopenFailed, system_texts::connectFailed}));
    QCOMPARE(b.lines(), QList<QByteArray>{kEnterSettingsLine});
    QCOMPARE(b.captions(), kIdle);
    QVERIFY(b.allButtonsEnabled());
    QCOMPARE(b.link().connected, 0);
}

void TestOperatorCommands::shouldReportAReopenThatFailsInsideARead()
{
    Bench b;
    connectBench(b);
    QSerialPort holder(b.terminalPath());
    // The port is free for another holder just while the window has it closed, so the holder must
    // step in during the read's reopen pause.
    when(&b.window(), [&] { return b.window().readButton()->text() == "读取中" && !b.app().session().port().isOpen(); },
         [&] { QVERIFY(holder.open(QIODevice::ReadWrite)); });
    QStringList captionsAfterReopenFailure;
    // Starts as true, the value the test rejects, so a sample that was never taken fails the check
    // below. The caption list starts empty to the same effect.
    bool enabledAfterReopenFailure = true;
    // The state is sampled after the first message has been answered, not while it is up: the zero
    // timer runs when the event loop turns again after the OK click. The box pointer is captured
    // by value because the handler's parameter is gone when the timer fires; the locals captured
    // by reference live until the test ends.
    b.messages->onShown = [&](QMessageBox *box) {
        if (gbkOf(box->text()) == system_texts::portReopenFailed) {
            QTimer::singleShot(10, box, [&, box] {
                box->button(QMessageBox::Ok)->click();
                QTimer::singleShot(0, &b.window(), [&] {
                    captionsAfterReopenFailure = b.captions();
                    enabledAfterReopenFailure = b.window().connectButton()->isEnabled();
                });
            });
        } else {
            QTimer::singleShot(10, box, [box] { box->button(QMessageBox::Ok)->click(); });
        }
    };
    b.click(b.window().readButton());
    QCOMPARE(b.messages->gbkTexts(), (QList<QByteArray>{system_texts::portReopenFailed, system_texts::readFailed}));
    // The read is still running at this point: its button is busy and the connect button is
    // disabled, although that button already shows its idle caption.
    QCOMPARE(captionsAfterReopenFailure, (QStringList{"连接", "读取中", "设置", "发送"}));
    QVERIFY(!enabledAfterReopenFailure);
    QVERIFY(b.lines().isEmpty());
    QCOMPARE(b.captions(), kIdle);
    QVERIFY(b.allButtonsEnabled());
}

void TestOperatorCommands::shouldKeepTheDevicesBytesFromReplyToSetLine()
{
    // Bytes that are no GBK, from the device and back to it: the lead byte after
    // 9600 swallows the comma and shifts every later field, the timeout holds a
    // lead byte before a digit, the interval ends in a lone lead byte, the
    // version holds 0x80 and 0xFF.
    const std::string version("V1\x80\xFF\xB0\r\n");
    // Split at each comma this would give eleven pieces, but 0xB0 takes the comma after it as its
    // second byte, which leaves ten fields: 9600 with its tail, none, 19200 and so on. The literal
    // is broken after 0xB0 because a hex escape would take in the digit 1 as well.
    const std::string reply("+++@@@AAA=9600\xB0,odd,none,19200,even,38400,none,57600,odd,\xB0"
                            "1,200\xB0");
    // The lists send their selected items, so the first field is a bare 9600 without its tail,
    // while timeout and interval go out byte for byte. The reply had no line end, so the line
    // closes with a single CR LF.
    const QByteArray setLine("+++@@@AAA=9600,none,19200,even,38400,none,57600,odd,\xB0"
                             "1,200\xB0\r\n");
    Bench b;
    // A line with the prefix and a comma is taken for a set line and accepted; the query has no
    // comma and is matched before. The enter-settings line falls through to the device's own
    // answer, without which connectBench() could not succeed.
    b.device.setOverride([=](const std::string &line) -> std::optional<Reply> {
        if (line == kVersionLine)
            return Reply{Burst{version, {}}};
        if (line == kQueryLine)
            return Reply{Burst{reply, {}}};
        if (line.starts_with(kCommandPrefix) && line.find(',') != std::string::npos)
            return Reply{Burst{devsim::kSetAcceptedReply, {}}};
        return std::nullopt;
    });
    connectBench(b);
    b.click(b.window().readButton());
    QCOMPARE(b.lines(), QList<QByteArray>{kQueryLine});
    // bytes() must give back what came over the wire. A trip through Unicode text would lose the
    // bytes that are no GBK.
    QCOMPARE(b.window().receiveBox()->bytes(), reply);
    QCOMPARE(b.window().versionBox()->bytes(), version);
    QCOMPARE(b.window().baudBox(1)->selectedItemText(), QStringLiteral("9600"));
    QCOMPARE(b.window().parityBox(1)->selectedItemText(), QStringLiteral("none"));
    QCOMPARE(b.window().baudBox(4)->selectedItemText(), QStringLiteral("57600"));
    QCOMPARE(b.window().parityBox(4)->selectedItemText(), QStringLiteral("odd"));
    // On screen the bytes that are no GBK show as replacement characters.
    QVERIFY(b.window().intervalBox()->text().endsWith(QChar::ReplacementCharacter));

    b.click(b.window().setButton());
    QCOMPARE(b.lines().value(1), setLine);
    QCOMPARE(qbytes(b.window().sendBox()->bytes()), setLine);
    // The send button sends the send box as it stands: the set line, byte for byte, and CR LF.
    b.click(b.window().sendButton());
    // The send box already ends in CR LF, so the wire carries two, and the device's line stops at
    // the first. value() gives an empty array until the third line exists, which lets the check
    // poll without reading past the list.
    QTRY_COMPARE_WITH_TIMEOUT(b.lines().value(2), setLine, 5000);
    QVERIFY(b.messages->messages().isEmpty());
}

// CR LF is added whatever the text ends in, hence the doubled one, but an empty box sends not even
// that. In the Chinese row the two characters become B6 C1 and C8 A1; the space after A1 also ends
// the hex escape before the letters abc.
void TestOperatorCommands::shouldSendTheSendBoxAsOneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("onTheWire");
    QTest::newRow("an empty box sends nothing") << QString() << QByteArray();
    QTest::newRow("plain text gets CR LF") << "+++@@@AAA=Ver" << QByteArray("+++@@@AAA=Ver\r\n");
    QTest::newRow("a line end already there gets a second")
        << "+++@@@AAA=?\r\n" << QByteArray("+++@@@AAA=?\r\n\r\n");
    QTest::newRow("Chinese text goes as GBK bytes") << "读取 abc" << QByteArray("\xB6\xC1\xC8\xA1 abc\r\n");
    QTest::newRow("spaces are not trimmed") << "  x  " << QByteArray("  x  \r\n");
}

void TestOperatorCommands::shouldSendTheSendBoxAsOneLine()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, onTheWire);
    Bench b;
    connectBench(b);
    // This text shows whether a send touched the receive box. In the empty row nothing goes out,
    // and the text must still be there.
    b.window().receiveBox()->writeText(QStringLiteral("earlier reply"));
    b.window().sendBox()->writeText(text);
    QStringList during;
    when(&b.window(), [&] { return !b.window().sendButton()->isEnabled(); }, [&] { during = b.captions(); });
    b.click(b.window().sendButton());
    QCOMPARE(during, (QStringList{"断开", "读取", "设置", "发送中"}));
    QCOMPARE(b.captions(), kConnectedIdle);
    QVERIFY(b.allButtonsEnabled());
    // The send returns without waiting for a reply, so its bytes may still be under way. The fixed
    // wait serves the empty row too: a polling check would accept an empty record at once and miss
    // bytes that come late.
    QTest::qWait(100);
    QCOMPARE(b.receivedBytes(), onTheWire);
    if (onTheWire.isEmpty())
        QCOMPARE(b.window().receiveBox()->text(), QStringLiteral("earlier reply"));
    QVERIFY(b.app().session().port().isOpen()); // reopened even when nothing went out
}

void TestOperatorCommands::shouldEndQuietlyWhenTheWindowClosesDuringAWait_data()
{
    QTest::addColumn<QString>("moment");
    QTest::newRow("during the connect's first pause") << "first pause";
    QTest::newRow("while waiting for a reply") << "reply wait";
    QTest::newRow("during a reopen pause of the handshake") << "reopen pause";
    QTest::newRow("while a message box is up") << "message";
}

void TestOperatorCommands::shouldEndQuietlyWhenTheWindowClosesDuringAWait()
{
    QFETCH(QString, moment);
    // Two of the moments need a silent device: one closes the window in the middle of the reply
    // wait, the other once that wait has run out and its message is up.
    Bench b(deviceWith(moment == "reply wait" || moment == "message" ? FaultKind::Silent : FaultKind::None));
    MainWindow &w = b.window();
    // The timed closes fall inside their waits: 50 ms lies within the first 200 ms pause, and 300
    // ms after the first line lies within the 2000 ms reply wait. The reopen pause is known by a
    // closed port after one line.
    if (moment == "first pause")
        QTimer::singleShot(50, &w, [&] { w.close(); });
    else if (moment == "reply wait")
        when(&w, [&] { return b.lines().size() == 1; }, [&] { QTimer::singleShot(300, &w, [&] { w.close(); }); });
    else if (moment == "reopen pause")
        when(&w, [&] { return b.lines().size() == 1 && !b.app().session().port().isOpen(); }, [&] { w.close(); });
    else
        b.messages->onShown = [&](QMessageBox *) { QTimer::singleShot(50, &w, [&] { w.close(); }); };

    QElapsedTimer t;
    t.start();
    const QString versionBefore = w.versionBox()->text();
    b.click(w.connectButton());
    const qint64 closedToReturn = t.elapsed();
    // The window no longer exists for the program, but the object is still there, so its controls
    // can be read after the click.
    QVERIFY(!w.exists());
    QVERIFY(w.isHidden());
    // The time runs from the click to its return. The message row takes longest: 400 ms of pauses
    // and 2000 ms of reply wait make 2400, and the other 1500 are slack.
    QVERIFY2(closedToReturn < 2400 + 1500, qPrintable(QString::number(closedToReturn)));
    // Nothing after the close: no further line, no second message, no control written.
    const int linesAtClose = int(b.lines().size());
    // The event loop runs on, so a timer or line left over from the ended command would get its
    // chance to show.
    QTest::qWait(300);
    QCOMPARE(int(b.lines().size()), linesAtClose);
    // One message is allowed for the row that closes the window while it is up.
    QVERIFY(b.messages->messages().size() <= 1);
    QCOMPARE(w.versionBox()->text(), versionBefore);
    QVERIFY(!b.link().collectorThread);
}

// Closing the window does not end settings mode: no working line goes out, so the device stays in
// Settings, unlike after a press of the button that disconnects.
void TestOperatorCommands::shouldSendNothingOnExitWhileConnected()
{
    Bench b;
    connectBench(b);
    b.window().close();
    // Gives a line sent on the way out time to reach the record before the record is checked.
    QTest::qWait(100);
    QVERIFY(b.lines().isEmpty());
    QCOMPARE(b.device.mode(), devsim::DeviceMode::Settings);
}

// The Q_OBJECT class is defined in this .cpp, so moc's output has to be included below it; without
// that the program would lack the class's meta-object code.
QTEST_MAIN(TestOperatorCommands)
#include "tst_operator_commands.moc"
