// The exchange of one command line, seen from both ends: what goes on the wire,
// in which order the boxes change, and which frame counts as the reply. The
// simulated device is scripted line by line through its override hook.
#include "support/device_lines.h"
#include "support/system_texts.h"
#include "support/wait_for.h"
#include "support/wire_device.h"

#include <QMessageBox>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace quorvex;
using namespace quorvex::qt;
using devsim::Reply;
using std::chrono::milliseconds;

namespace {

// An upper bound for waits that end as soon as their condition holds, so a passing run does not
// spend it. It has to stay well above the latest scripted reply, 2800 ms.
constexpr int kDeadlineMs = 8000;

const QByteArray kSettingOk = "+++@@@AAA=setting ok\r\n";
const QByteArray kVersion = "V1.20\r\n";
const QByteArray kDefaultParameters = "+++@@@AAA=9600,none,9600,none,9600,none,9600,none,1000,100\r\n";
// This set and the next differ from the defaults and from each other in each field, so one box is
// enough to tell which frame was read: timeout 1000, 500 or 700.
const QByteArray kParameters4800 = "+++@@@AAA=4800,odd,4800,odd,4800,odd,4800,odd,500,50\r\n";
const QByteArray kParameters2400 = "+++@@@AAA=2400,even,2400,even,2400,even,2400,even,700,70\r\n";

// A reply of a single burst. Scripts that need two bursts build the Reply themselves and give the
// second one its own delay.
Reply burst(const QByteArray &bytes, int delayMs = 0) { return Reply{burstOf(bytes, milliseconds(delayMs))}; }

// Writes CR and LF as the two-character escapes, so that an event stays on one line when a failed
// comparison prints it. Works on a copy; the caller's text keeps its line end.
QString visible(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return out;
}

// Builds both the recorded and the expected events, so whole histories compare as plain strings.
// The three-text arg() fills %1 to %3 in one pass and leaves %4 for the byte count.
QString boxEvent(const char *which, const QByteArray &send, const QByteArray &receive, qsizetype deviceBytes)
{
    return QStringLiteral("%1 | send: %2 | receive: %3 | device has %4 bytes")
        .arg(QLatin1String(which), visible(QString::fromLatin1(send)), visible(QString::fromLatin1(receive)))
        .arg(deviceBytes);
}

// Takes a stamp of the device's own clock, so the times in its records can be passed in directly.
// The double keeps fractions of a millisecond.
double msSince(devsim::Clock::time_point at)
{
    return std::chrono::duration<double, std::milli>(devsim::Clock::now() - at).count();
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data. Each test
// builds its own Bench, so no link state, script or message carries over from one row to the next.
class TestExchange : public QObject {
    Q_OBJECT
private slots:
    void shouldPutEachLineOnTheWireByteForByte_data();
    void shouldPutEachLineOnTheWireByteForByte();
    void shouldShowTheLineAndClearTheReplyBeforeTheFirstByteLeaves();
    void shouldNotTakeAReplyThatComesAfterTheWait_data();
    void shouldNotTakeAReplyThatComesAfterTheWait();
    void shouldNotTakeAFrameThatCompletesDuringTheReopenPause();
    void shouldNotTakeTheFrameReadyLeftByAFailure();
    void shouldTakeOnlyTheFirstBurstAsTheReply_data();
    void shouldTakeOnlyTheFirstBurstAsTheReply();
    void shouldJudgeTheEnterSettingsReply_data();
    void shouldJudgeTheEnterSettingsReply();
    void shouldTakeAFrameOfNulBytesAsAnEmptyReplyToTheQuery();
};

// "wire" is all that the device receives for the command, "lastLine" what the send box shows at
// the end. They differ only for connect, which sends three lines and leaves the last one in the
// box.
void TestExchange::shouldPutEachLineOnTheWireByteForByte_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("lastLine");
    QTest::newRow("connect: enter-settings, version and query lines")
        << "connect" << QByteArray(kEnterSettingsLine) + kVersionLine + kQueryLine << QByteArray(kQueryLine);
    QTest::newRow("read: query line") << "read" << QByteArray(kQueryLine) << QByteArray(kQueryLine);
    // Only the last field differs from the default parameters: the test types 250 into the
    // interval box, and the other values are those the boxes hold after the connect.
    const QByteArray setLine = "+++@@@AAA=9600,none,9600,none,9600,none,9600,none,1000,250\r\n";
    QTest::newRow("set: set line") << "set" << setLine << setLine;
    QTest::newRow("disconnect: working line") << "disconnect" << QByteArray(kWorkingLine) << QByteArray(kWorkingLine);
}

void TestExchange::shouldPutEachLineOnTheWireByteForByte()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, lastLine);
    Bench b;
    MainWindow &w = b.window();
    // The connect row must start unconnected, since the handshake is what it measures. The other
    // rows expect their own line alone, so the comparison relies on no handshake bytes being left
    // in the record.
    if (command != "connect")
        connectBench(b);
    // One button does both: it connects an idle bench and disconnects a connected one.
    if (command == "connect" || command == "disconnect") {
        b.click(w.connectButton());
    } else if (command == "read") {
        b.click(w.readButton());
    } else {
        w.intervalBox()->writeText(QStringLiteral("250"));
        b.click(w.setButton());
    }
    QCOMPARE(b.receivedBytes(), wire);
    QCOMPARE(w.sendBox()->text(), QString::fromLatin1(lastLine)); // CR LF included
    QVERIFY(b.messages->messages().isEmpty());
}

// Takes a snapshot of both boxes and of the device's byte count at each change of either box, then
// compares the whole history. A line sent before its boxes were updated would show up as a count
// that is too high.
void TestExchange::shouldShowTheLineAndClearTheReplyBeforeTheFirstByteLeaves()
{
    Bench b;
    MainWindow &w = b.window();
    // Gives the first clearing something to remove, and shows in the first event that the line
    // appears while the old reply still stands. Written before the signals are connected, so it is
    // no event itself.
    w.receiveBox()->writeText(QStringLiteral("earlier"));
    QStringList events;
    const auto record = [&](const char *which, bool settle) {
        // Long enough for bytes already written to have reached the device end.
        if (settle)
            QTest::qSleep(10);
        events << boxEvent(which, w.sendBox()->text().toLatin1(), w.receiveBox()->text().toLatin1(),
                           b.receivedBytes().size());
    };
    QObject::connect(w.sendBox(), &EditBox::changed, &w, [&] { record("send box", true); });
    // Only the clearing needs the pause. When a reply shows, the device has already received the
    // line it answers.
    QObject::connect(w.receiveBox(), &EditBox::changed, &w,
                     [&] { record("receive box", w.receiveBox()->text().isEmpty()); });
    b.click(w.connectButton());
    QCOMPARE(b.link().connected, 1);

    // The count stays put through the two changes that announce a line and has grown once its
    // reply shows: 0 to 19, then 15 more to 34, then 13 more to 47.
    const QStringList expected = {
        boxEvent("send box", kEnterSettingsLine, "earlier", 0),
        boxEvent("receive box", kEnterSettingsLine, "", 0),
        boxEvent("receive box", kEnterSettingsLine, kSettingOk, 19),
        boxEvent("send box", kVersionLine, kSettingOk, 19),
        boxEvent("receive box", kVersionLine, "", 19),
        boxEvent("receive box", kVersionLine, kVersion, 34),
        boxEvent("send box", kQueryLine, kVersion, 34),
        boxEvent("receive box", kQueryLine, "", 34),
        boxEvent("receive box", kQueryLine, kDefaultParameters, 47),
    };
    QCOMPARE(events, expected);
}

void TestExchange::shouldNotTakeAReplyThatComesAfterTheWait_data()
{
    QTest::addColumn<bool>("fromRead");
    QTest::newRow("the read's query line") << true;
    QTest::newRow("the connect's query line") << false;
}

// The reply comes at 2800 ms, some 800 ms after the 2000 ms wait has run out. Both users of the
// query line are tried, because they end differently: the read fails and drops the link, the
// connect carries on without parameters.
void TestExchange::shouldNotTakeAReplyThatComesAfterTheWait()
{
    QFETCH(bool, fromRead);
    // Well past the 100 polls of 20 ms.
    constexpr int kLateMs = 2800;
    Bench b;
    MainWindow &w = b.window();
    // The connect row stays unconnected here, as its query line is part of the handshake. The
    // script answers that line alone; nullopt leaves the others to the device model.
    if (fromRead)
        connectBench(b);
    b.device.setOverride([](const std::string &line) -> std::optional<Reply> {
        if (line == kQueryLine)
            return burst(kParameters4800, kLateMs);
        return std::nullopt;
    });
    const int baudBefore = w.baudBox(1)->selectedIndex();
    const QString timeoutBefore = w.timeoutBox()->text();

    // A start value that no receive box shows here, so the read row cannot pass unless a message
    // really came up.
    QString receivedWhenGivenUp = QStringLiteral("not given up");
    QElapsedTimer held;
    b.messages->onShown = [&](QMessageBox *box) {
        receivedWhenGivenUp = w.receiveBox()->text();
        // Kept up until the late frame is in, so the port is still open when it comes.
        held.start();
        // The deadline also ends the hold, so a late frame that never comes fails the test and
        // does not leave it stuck behind an open message box.
        when(box, [&] { return w.receiveBox()->text().toLatin1() == kParameters4800 || held.elapsed() > kDeadlineMs; },
             [box] { box->button(QMessageBox::Ok)->click(); });
    };
    b.click(fromRead ? w.readButton() : w.connectButton());

    if (fromRead) {
        QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::readFailed});
        QCOMPARE(receivedWhenGivenUp, QString());
        QCOMPARE(b.link().connected, 0);
    } else {
        // A query left unanswered does not fail the handshake.
        QVERIFY(b.messages->messages().isEmpty());
        QCOMPARE(b.link().connected, 1);
        QCOMPARE(w.receiveBox()->text(), QString());
    }
    // The late frame still shows, but nobody takes it for parameters.
    QTRY_COMPARE_WITH_TIMEOUT(w.receiveBox()->text().toLatin1(), kParameters4800, kDeadlineMs);
    // Time for a wrongly accepted frame to reach the parameter boxes before they are compared.
    QTest::qWait(50);
    QCOMPARE(w.baudBox(1)->selectedIndex(), baudBefore);
    QCOMPARE(w.timeoutBox()->text(), timeoutBefore);
}

void TestExchange::shouldNotTakeAFrameThatCompletesDuringTheReopenPause()
{
    Bench b;
    MainWindow &w = b.window();
    connectBench(b);
    // The device answers the free line twice, the second time late; the query's
    // own answer comes only after a few polls, so a stale frameReady would be seen first.
    b.device.setOverride([](const std::string &line) -> std::optional<Reply> {
        // Two frames for one line: the 400 ms before the second is far longer than the silence
        // that ends a frame.
        if (line == "+++@@@AAA=ping\r\n")
            return Reply{burstOf("pong\r\n"), burstOf(kParameters2400, milliseconds(400))};
        // At 20 ms a poll, 150 ms is about seven polls in which a leftover frameReady would be
        // noticed.
        if (line == kQueryLine)
            return burst(kParameters4800, 150);
        return std::nullopt;
    });
    // The text alone cannot tell when a frame was published; the port's state at that moment
    // places it inside or outside the pause.
    struct Shown {
        QString text;
        bool portOpen;
    };
    QList<Shown> shown;
    QObject::connect(w.receiveBox(), &EditBox::changed, &w,
                     [&] { shown.append({w.receiveBox()->text(), b.app().session().port().isOpen()}); });
    bool lateAnswerStarted = false;
    // Watches the bytes as the framing gets them.
    const std::function<void(int)> framingsHandler = b.app().session().port().onByte;
    // The framing's handler is held as a copy, because calling the port's onByte from in here
    // would call this lambda again. It runs first, so the framing still gets each byte.
    b.app().session().port().onByte = [&, framingsHandler](int value) {
        framingsHandler(value);
        // The box shows "pong" only once that frame is complete, so a byte that arrives while it
        // does belongs to the late answer.
        if (w.receiveBox()->text() == QStringLiteral("pong\r\n"))
            lateAnswerStarted = true;
    };

    // Typed without a line end; the script matches the line with CR LF, which the send adds.
    w.sendBox()->writeText(QStringLiteral("+++@@@AAA=ping"));
    b.click(w.sendButton());
    QVERIFY(waitFor([&] { return lateAnswerStarted; }, kDeadlineMs));
    // The read closes the port while the late answer is coming in; what got in
    // becomes a frame in the middle of the reopen pause.
    b.click(w.readButton());

    // Closing may cut the late answer short, so any beginning of it counts. Empty texts are ruled
    // out because each array starts with the empty one, and clearing the box is recorded as well.
    const bool staleFrameInPause = std::any_of(shown.begin(), shown.end(), [](const Shown &s) {
        return !s.portOpen && !s.text.isEmpty() && kParameters2400.startsWith(s.text.toLatin1());
    });
    // Without this check the test would also pass on a run where the timing missed the pause and
    // nothing stale was there to refuse.
    QVERIFY2(staleFrameInPause, "no frame completed during the reopen pause; the case was not set up");
    // 4800, odd and 500 can only come from the query's own answer; the stale frame would have
    // given 2400, even and 700.
    QCOMPARE(w.receiveBox()->text().toLatin1(), kParameters4800);
    QCOMPARE(w.baudBox(1)->selectedItemText(), QStringLiteral("4800"));
    QCOMPARE(w.parityBox(4)->selectedItemText(), QStringLiteral("odd"));
    QCOMPARE(w.timeoutBox()->text(), QStringLiteral("500"));
    QVERIFY(b.messages->messages().isEmpty());
    QCOMPARE(b.captions(), kConnectedIdle);
}

void TestExchange::shouldNotTakeTheFrameReadyLeftByAFailure()
{
    Bench b;
    MainWindow &w = b.window();
    connectBench(b);
    // A silent device makes the read give up, which leaves the state this test needs: connected at
    // 0 with frameReady still at 1.
    b.device.setFault({devsim::FaultKind::Silent, 0});
    b.click(w.readButton());
    QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::readFailed});
    QCOMPARE(b.link().frameReady, 1);
    QCOMPARE(b.link().connected, 0);

    // The answer to the enter-settings line comes after several polls: a frameReady
    // still at 1 would have the empty receive box taken for a refusal first.
    b.device.setFault({});
    b.device.setOverride([](const std::string &line) -> std::optional<Reply> {
        if (line == kEnterSettingsLine)
            return burst(kSettingOk, 300);
        return std::nullopt;
    });
    // Drops the failed read's line, so that the lines compared below are those of the second
    // connect alone.
    b.device.clearRecords();
    b.click(w.connectButton());
    // Still the one message from the read: the connect added none.
    QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::readFailed});
    QCOMPARE(b.lines(), (QList<QByteArray>{kEnterSettingsLine, kVersionLine, kQueryLine}));
    QCOMPARE(b.link().connected, 1);
    QCOMPARE(b.captions(), kConnectedIdle);
    QCOMPARE(w.versionBox()->text().toLatin1(), kVersion);
}

void TestExchange::shouldTakeOnlyTheFirstBurstAsTheReply_data()
{
    QTest::addColumn<bool>("fromRead");
    QTest::addColumn<int>("gapMs");
    QTest::newRow("version reply, bursts 200 ms apart") << false << 200;
    QTest::newRow("version reply, bursts 30 ms apart are one frame") << false << 30;
    QTest::newRow("query reply of the read, bursts 200 ms apart") << true << 200;
}

void TestExchange::shouldTakeOnlyTheFirstBurstAsTheReply()
{
    QFETCH(bool, fromRead);
    QFETCH(int, gapMs);
    // 80 ms of silence ends a frame. Bursts 30 ms apart therefore join into one, and bursts 200 ms
    // apart make two.
    const bool oneFrame = gapMs < 80;
    Bench b;
    MainWindow &w = b.window();
    if (!fromRead) {
        b.device.setOverride([gapMs](const std::string &line) -> std::optional<Reply> {
            if (line == kVersionLine)
                return Reply{burstOf(kVersion), burstOf("V2.00\r\n", milliseconds(gapMs))};
            return std::nullopt;
        });
        b.click(w.connectButton());
        QCOMPARE(b.link().connected, 1);
        // At 30 ms the version box gets both texts, "V1.20" and "V2.00" with their line ends; at
        // 200 ms only the first.
        QCOMPARE(w.versionBox()->text().toLatin1(), oneFrame ? kVersion + "V2.00\r\n" : kVersion);
        QVERIFY(b.messages->messages().isEmpty());
        return;
    }

    connectBench(b);
    b.device.setOverride([gapMs](const std::string &line) -> std::optional<Reply> {
        if (line == kQueryLine)
            return Reply{burstOf(kParameters4800), burstOf(kParameters2400, milliseconds(gapMs))};
        return std::nullopt;
    });
    b.click(w.readButton());
    QCOMPARE(w.baudBox(1)->selectedItemText(), QStringLiteral("4800"));
    QCOMPARE(w.timeoutBox()->text(), QStringLiteral("500"));
    // The second burst is a frame of its own: it shows, and nothing reads it.
    QTRY_COMPARE_WITH_TIMEOUT(w.receiveBox()->text().toLatin1(), kParameters2400, kDeadlineMs);
    // Compared again now that the second frame has shown: the values must outlast its arrival, not
    // just the end of the read.
    QCOMPARE(w.baudBox(1)->selectedItemText(), QStringLiteral("4800"));
    QCOMPARE(w.timeoutBox()->text(), QStringLiteral("500"));
    QVERIFY(b.messages->messages().isEmpty());
    QCOMPARE(b.captions(), kConnectedIdle);
}

// The accepted rows share only the word "setting", at the start, at the end or in the middle, so
// neither prefix, line end nor "ok" is required.
void TestExchange::shouldJudgeTheEnterSettingsReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the device's echo of the line") << QByteArray(kEnterSettingsLine) << true;
    QTest::newRow("the word alone, without prefix or line end") << QByteArray("setting") << true;
    QTest::newRow("the word inside other text") << QByteArray("ok:settings:1") << true;
    QTest::newRow("a frame of NUL bytes, the empty text") << QByteArray(4, '\0') << false;
}

void TestExchange::shouldJudgeTheEnterSettingsReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    Bench b;
    MainWindow &w = b.window();
    // The model never sees the enter-settings line here, so the script answers the rest too.
    b.device.setOverride([reply](const std::string &line) -> std::optional<Reply> {
        // Held by value in the script, so each call answers with this row's bytes.
        if (line == kEnterSettingsLine)
            return burst(reply);
        if (line == kVersionLine)
            return burst(kVersion);
        if (line == kQueryLine)
            return burst(kDefaultParameters);
        return std::nullopt;
    });
    b.click(w.connectButton());
    if (accepted) {
        QCOMPARE(b.lines(), (QList<QByteArray>{kEnterSettingsLine, kVersionLine, kQueryLine}));
        QCOMPARE(b.link().connected, 1);
        QCOMPARE(b.captions(), kConnectedIdle);
        QVERIFY(b.messages->messages().isEmpty());
        return;
    }
    // A refusal ends the handshake at once: neither the version line nor the query line goes out.
    QCOMPARE(b.lines(), QList<QByteArray>{kEnterSettingsLine});
    QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::connectFailed});
    QCOMPARE(b.link().connected, 0);
    QCOMPARE(b.captions(), kIdle);
    QCOMPARE(w.receiveBox()->text(), QString());
    // Refused on the empty reply, not given up for want of one: no reply would take 100 polls.
    const double lineToEndMs = msSince(b.device.receivedLines().front().at);
    // The bound is the full wait, 100 polls of 20 ms, counted from the line's arrival at the
    // device. A connect that ran out of polls would not stay below it.
    QVERIFY2(lineToEndMs < 2000, qPrintable(QString("%1 ms").arg(lineToEndMs)));
}

// Separates "no reply" from "a reply with nothing in it". Five NUL bytes make a frame whose text
// is empty: the read counts as answered, the link stays up, and the parameter boxes keep what they
// held.
void TestExchange::shouldTakeAFrameOfNulBytesAsAnEmptyReplyToTheQuery()
{
    Bench b;
    MainWindow &w = b.window();
    connectBench(b);
    b.device.setOverride([](const std::string &line) -> std::optional<Reply> {
        if (line == kQueryLine)
            return burst(QByteArray(5, '\0'));
        return std::nullopt;
    });
    // Edits that the device does not know of, so a read that wrote any parameters back would be
    // seen to overwrite them.
    w.timeoutBox()->writeText(QStringLiteral("777"));
    w.baudBox(2)->selectItem(0);
    int receiveChanges = 0;
    // Connected after the handshake, so only the read's own changes are counted.
    QObject::connect(w.receiveBox(), &EditBox::changed, &w, [&] { ++receiveChanges; });
    b.click(w.readButton());

    // A reply came (no failure), and it is no parameter reply (nothing changed).
    QVERIFY(b.messages->messages().isEmpty());
    // The second write finds the box already empty and still counts, so this number relies on
    // changed being emitted for a write that leaves the text as it was.
    QCOMPARE(receiveChanges, 2); // emptied before the send, then the empty frame
    QCOMPARE(w.receiveBox()->text(), QString());
    QCOMPARE(b.link().frameReady, 1);
    QCOMPARE(w.timeoutBox()->text(), QStringLiteral("777"));
    QCOMPARE(w.baudBox(2)->selectedIndex(), 0);
    QCOMPARE(w.baudBox(1)->selectedItemText(), QStringLiteral("9600"));
    QCOMPARE(b.link().connected, 1);
    QCOMPARE(b.captions(), kConnectedIdle);
}

QTEST_MAIN(TestExchange)
#include "tst_exchange.moc"
