// The simulated device's model: its answers and state changes for every line in
// every state, the settings window on a made-up clock, the fault modes' shaping
// of replies, and the cutting of the byte stream into lines.

#include "devsim/device_model.h"

#include <QTest>

using namespace quorvex::devsim;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(quorvex::devsim::DeviceMode)
Q_DECLARE_METATYPE(quorvex::devsim::Fault)
Q_DECLARE_METATYPE(quorvex::devsim::Reply)

namespace {

const Clock::time_point kPowerOn = Clock::time_point(100s);

constexpr char kEnter[] = "+++@@@AAA=setting\r\n";
constexpr char kVersion[] = "+++@@@AAA=Ver\r\n";
constexpr char kQuery[] = "+++@@@AAA=?\r\n";
constexpr char kWorking[] = "+++@@@AAA=working\r\n";
constexpr char kStartValuesReply[] = "+++@@@AAA=9600,none,9600,none,9600,none,9600,none,1000,100\r\n";

QByteArray replyBytes(const Reply &reply)
{
    QByteArray out;
    for (const Burst &b : reply)
        out += b.bytes;
    return out;
}

} // namespace

class TestDevsimModel : public QObject {
    Q_OBJECT

private slots:
    void answersEachLineInEachState_data();
    void answersEachLineInEachState();
    void setLineStoresValuesOnlyWhenAllAreValid_data();
    void setLineStoresValuesOnlyWhenAllAreValid();
    void powerCycleOpensANewWindowAndKeepsParameters();
    void faultShapesTheReply_data();
    void faultShapesTheReply();
    void longFaultSendsMoreThanAFrame();
    void noiseFaultSurroundsRepliesWithBinaryGarbage();
    void parsesFaultNames_data();
    void parsesFaultNames();
    void cutsTheStreamIntoLines_data();
    void cutsTheStreamIntoLines();
};

void TestDevsimModel::answersEachLineInEachState_data()
{
    QTest::addColumn<bool>("demo");
    QTest::addColumn<int>("windowMs");
    QTest::addColumn<QByteArrayList>("before"); // sent 10 ms after power-on
    QTest::addColumn<int>("atMs");               // when the line comes, after power-on
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<DeviceMode>("modeAfter");

    const QByteArrayList none;
    const QByteArrayList settings {kEnter};
    const DeviceMode normal = DeviceMode::NormalWork;
    const DeviceMode set = DeviceMode::Settings;

    QTest::newRow("enter-settings just after power-on") << false << 5000 << none << 0 << QByteArray(kEnter) << QByteArray(kSettingsAcceptedReply) << set;
    QTest::newRow("enter-settings in the window's last millisecond") << false << 5000 << none << 4999 << QByteArray(kEnter) << QByteArray(kSettingsAcceptedReply) << set;
    QTest::newRow("enter-settings when the window has closed") << false << 5000 << none << 5000 << QByteArray(kEnter) << QByteArray() << normal;
    QTest::newRow("enter-settings in a shortened window") << false << 200 << none << 199 << QByteArray(kEnter) << QByteArray(kSettingsAcceptedReply) << set;
    QTest::newRow("enter-settings after a shortened window") << false << 200 << none << 200 << QByteArray(kEnter) << QByteArray() << normal;
    QTest::newRow("enter-settings in demo mode a minute later") << true << 5000 << none << 60000 << QByteArray(kEnter) << QByteArray(kSettingsAcceptedReply) << set;
    QTest::newRow("enter-settings without its line end") << false << 5000 << none << 100 << QByteArray("+++@@@AAA=setting") << QByteArray(kSettingsAcceptedReply) << set;
    QTest::newRow("enter-settings in capitals") << false << 5000 << none << 100 << QByteArray("+++@@@AAA=SETTING\r\n") << QByteArray() << normal;
    QTest::newRow("version in normal work") << false << 5000 << none << 100 << QByteArray(kVersion) << QByteArray() << normal;
    QTest::newRow("query in normal work") << false << 5000 << none << 100 << QByteArray(kQuery) << QByteArray() << normal;
    QTest::newRow("working line in normal work") << false << 5000 << none << 100 << QByteArray(kWorking) << QByteArray() << normal;
    QTest::newRow("set line in normal work") << false << 5000 << none << 100 << QByteArray("+++@@@AAA=1200,odd,1200,odd,1200,odd,1200,odd,1,2\r\n") << QByteArray() << normal;

    QTest::newRow("enter-settings again in settings mode") << false << 5000 << settings << 9000 << QByteArray(kEnter) << QByteArray(kSettingsAcceptedReply) << set;
    QTest::newRow("version in settings mode") << false << 5000 << settings << 100 << QByteArray(kVersion) << QByteArray(kVersionReply) << set;
    QTest::newRow("version in lower case") << false << 5000 << settings << 100 << QByteArray("+++@@@AAA=ver\r\n") << QByteArray() << set;
    QTest::newRow("query shows the start values") << false << 5000 << settings << 100 << QByteArray(kQuery) << QByteArray(kStartValuesReply) << set;
    QTest::newRow("query long after the window") << false << 5000 << settings << 60000 << QByteArray(kQuery) << QByteArray(kStartValuesReply) << set;
    QTest::newRow("unknown command in settings mode") << false << 5000 << settings << 100 << QByteArray("+++@@@AAA=reset\r\n") << QByteArray() << set;
    QTest::newRow("line without the prefix") << false << 5000 << settings << 100 << QByteArray("hello\r\n") << QByteArray() << set;
    QTest::newRow("empty line") << false << 5000 << settings << 100 << QByteArray("\r\n") << QByteArray() << set;
    QTest::newRow("working line") << false << 5000 << settings << 100 << QByteArray(kWorking) << QByteArray(kWorkingReply) << normal;

    const QByteArrayList worked {kEnter, kWorking};
    QTest::newRow("query after the working line") << false << 5000 << worked << 100 << QByteArray(kQuery) << QByteArray() << normal;
    QTest::newRow("enter-settings after the working line, window still open") << false << 5000 << worked << 100 << QByteArray(kEnter) << QByteArray() << normal;
    QTest::newRow("enter-settings after the working line in demo mode") << true << 5000 << worked << 100 << QByteArray(kEnter) << QByteArray(kSettingsAcceptedReply) << set;
}

void TestDevsimModel::answersEachLineInEachState()
{
    QFETCH(bool, demo);
    QFETCH(int, windowMs);
    QFETCH(QByteArrayList, before);
    QFETCH(int, atMs);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, reply);
    QFETCH(DeviceMode, modeAfter);

    DeviceOptions options;
    options.demo = demo;
    options.settingsWindow = std::chrono::milliseconds(windowMs);
    DeviceModel device(kPowerOn, options);
    for (const QByteArray &earlier : before)
        QVERIFY(!device.answer(earlier, kPowerOn + 10ms).isEmpty());

    const Reply answer = device.answer(line, kPowerOn + std::chrono::milliseconds(atMs));
    QCOMPARE(replyBytes(answer), reply);
    QVERIFY(answer.size() <= 1); // no fault: one burst at once, or nothing
    if (!answer.isEmpty())
        QCOMPARE(answer.first().delay, 0ms);
    QCOMPARE(device.mode(), modeAfter);
}

void TestDevsimModel::setLineStoresValuesOnlyWhenAllAreValid_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("stored"); // the query reply's fields afterwards

    const QByteArray start = "9600,none,9600,none,9600,none,9600,none,1000,100";
    QTest::newRow("every baud and parity once")
        << QByteArray("1200,odd,2400,even,115200,none,230400,odd,0,10000") << true
        << QByteArray("1200,odd,2400,even,115200,none,230400,odd,0,10000");
    QTest::newRow("the other bauds")
        << QByteArray("4800,none,19200,none,38400,none,57600,none,5,5") << true
        << QByteArray("4800,none,19200,none,38400,none,57600,none,5,5");
    QTest::newRow("leading zeros in the numbers")
        << QByteArray("9600,none,9600,none,9600,none,9600,none,0500,00") << true
        << QByteArray("9600,none,9600,none,9600,none,9600,none,500,0");
    QTest::newRow("nine fields") << QByteArray("9600,none,9600,none,9600,none,9600,none,1000") << false << start;
    QTest::newRow("eleven fields") << QByteArray("9600,none,9600,none,9600,none,9600,none,1000,100,1") << false << start;
    QTest::newRow("two commas in a row") << QByteArray("9600,,none,9600,none,9600,none,9600,none,1000,100") << false << start;
    QTest::newRow("baud not in the table") << QByteArray("12000,none,9600,none,9600,none,9600,none,1000,100") << false << start;
    QTest::newRow("parity in capitals") << QByteArray("9600,NONE,9600,none,9600,none,9600,none,1000,100") << false << start;
    QTest::newRow("baud and parity swapped") << QByteArray("none,9600,9600,none,9600,none,9600,none,1000,100") << false << start;
    QTest::newRow("timeout above 10000") << QByteArray("9600,none,9600,none,9600,none,9600,none,10001,100") << false << start;
    QTest::newRow("negative polling interval") << QByteArray("9600,none,9600,none,9600,none,9600,none,1000,-1") << false << start;
    QTest::newRow("timeout with a letter") << QByteArray("9600,none,9600,none,9600,none,9600,none,10a,100") << false << start;
    QTest::newRow("empty timeout") << QByteArray("9600,none,9600,none,9600,none,9600,none,,100") << false << start;
    QTest::newRow("polling interval with a space") << QByteArray("9600,none,9600,none,9600,none,9600,none,1000, 100") << false << start;
}

void TestDevsimModel::setLineStoresValuesOnlyWhenAllAreValid()
{
    QFETCH(QByteArray, fields);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, stored);

    DeviceModel device(kPowerOn);
    device.answer(kEnter, kPowerOn);
    const Reply answer = device.answer("+++@@@AAA=" + fields + "\r\n", kPowerOn + 10ms);
    QCOMPARE(replyBytes(answer), QByteArray(accepted ? kSetAcceptedReply : kSetRejectedReply));
    QCOMPARE(joinParameters(device.parameters()), stored);
    QCOMPARE(replyBytes(device.answer(kQuery, kPowerOn + 20ms)), "+++@@@AAA=" + stored + "\r\n");
    QCOMPARE(device.mode(), DeviceMode::Settings);

    // The same rule applies to ten values set from outside.
    const QList<QByteArray> texts = fields.split(',');
    if (texts.size() == kParameterCount) {
        DeviceModel other(kPowerOn);
        Parameters values;
        std::copy(texts.begin(), texts.end(), values.begin());
        QCOMPARE(other.setParameters(values), accepted);
        QCOMPARE(joinParameters(other.parameters()), stored);
    }
}

void TestDevsimModel::powerCycleOpensANewWindowAndKeepsParameters()
{
    DeviceModel device(kPowerOn);
    device.answer(kEnter, kPowerOn + 1s);
    QCOMPARE(replyBytes(device.answer("+++@@@AAA=2400,odd,9600,none,9600,none,9600,none,7,8\r\n", kPowerOn + 2s)),
             QByteArray(kSetAcceptedReply));
    device.answer(kWorking, kPowerOn + 3s);
    QVERIFY(device.answer(kEnter, kPowerOn + 4s).isEmpty());

    const Clock::time_point again = kPowerOn + 60s;
    device.powerCycle(again);
    QCOMPARE(device.mode(), DeviceMode::NormalWork);
    QVERIFY(device.answer(kQuery, again + 1s).isEmpty());
    QCOMPARE(replyBytes(device.answer(kEnter, again + 4999ms)), QByteArray(kSettingsAcceptedReply));
    QCOMPARE(replyBytes(device.answer(kQuery, again + 5s)),
             QByteArray("+++@@@AAA=2400,odd,9600,none,9600,none,9600,none,7,8\r\n"));

    // Power lost in settings mode: normal work afterwards, and the window counts from the new power-on.
    device.powerCycle(again + 10s);
    QCOMPARE(device.mode(), DeviceMode::NormalWork);
    QVERIFY(device.answer(kEnter, again + 15s).isEmpty());
}

void TestDevsimModel::faultShapesTheReply_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArrayList>("before");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<DeviceMode>("modeAfter");

    const QByteArrayList none;
    const QByteArrayList settings {kEnter};
    const QByteArray version(kVersionReply);
    QTest::newRow("silent enters settings mode without a word")
        << Fault {FaultKind::Silent} << none << QByteArray(kEnter) << Reply() << DeviceMode::Settings;
    QTest::newRow("refuse denies settings mode in capitals")
        << Fault {FaultKind::Refuse} << none << QByteArray(kEnter)
        << Reply {{kSettingsRefusedReply, 0ms}} << DeviceMode::NormalWork;
    QTest::newRow("refuse leaves other lines unanswered")
        << Fault {FaultKind::Refuse} << QByteArrayList {kEnter} << QByteArray(kQuery) << Reply() << DeviceMode::NormalWork;
    QTest::newRow("slow starts the reply late")
        << Fault {FaultKind::Slow, 2500} << settings << QByteArray(kVersion)
        << Reply {{version, 2500ms}} << DeviceMode::Settings;
    QTest::newRow("slow sends nothing where nothing is due")
        << Fault {FaultKind::Slow, 2500} << settings << QByteArray("+++@@@AAA=reset\r\n") << Reply() << DeviceMode::Settings;
    QTest::newRow("split sends two halves apart")
        << Fault {FaultKind::Split, 120} << settings << QByteArray(kVersion)
        << Reply {{version.first(3), 0ms}, {version.sliced(3), 120ms}} << DeviceMode::Settings;
    QTest::newRow("echo sends the line back")
        << Fault {FaultKind::Echo} << none << QByteArray(kEnter) << Reply {{kEnter, 0ms}} << DeviceMode::Settings;
    QTest::newRow("echo also in normal work")
        << Fault {FaultKind::Echo} << none << QByteArray(kQuery) << Reply {{kQuery, 0ms}} << DeviceMode::NormalWork;
}

void TestDevsimModel::faultShapesTheReply()
{
    QFETCH(Fault, fault);
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArray, line);
    QFETCH(Reply, reply);
    QFETCH(DeviceMode, modeAfter);

    DeviceOptions options;
    options.fault = fault;
    DeviceModel device(kPowerOn, options);
    for (const QByteArray &earlier : before)
        device.answer(earlier, kPowerOn);
    QCOMPARE(device.answer(line, kPowerOn + 10ms), reply);
    QCOMPARE(device.mode(), modeAfter);
}

void TestDevsimModel::longFaultSendsMoreThanAFrame()
{
    DeviceOptions options;
    options.fault = {FaultKind::Long};
    DeviceModel device(kPowerOn, options);
    const QByteArray reply = replyBytes(device.answer(kEnter, kPowerOn));
    QCOMPARE(reply.size(), kLongReplyBytes);
    QVERIFY(reply.size() > 250);
    QVERIFY(reply.startsWith(kSettingsAcceptedReply));
    QVERIFY(reply.endsWith("\r\n"));
    QCOMPARE(device.mode(), DeviceMode::Settings);
    QCOMPARE(replyBytes(device.answer(kQuery, kPowerOn)).size(), kLongReplyBytes);
    device.answer(kWorking, kPowerOn);
    QVERIFY(device.answer(kQuery, kPowerOn).isEmpty()); // no answer stays no answer
}

void TestDevsimModel::noiseFaultSurroundsRepliesWithBinaryGarbage()
{
    DeviceOptions options;
    options.fault = {FaultKind::Noise};
    DeviceModel device(kPowerOn, options);
    const QByteArray reply = replyBytes(device.answer(kEnter, kPowerOn));
    const qsizetype at = reply.indexOf(kSettingsAcceptedReply);
    QVERIFY(at > 0); // garbage in front
    QVERIFY(at + qsizetype(sizeof kSettingsAcceptedReply - 1) < reply.size()); // and behind
    QVERIFY(reply.contains('\0'));
    QVERIFY(std::any_of(reply.begin(), reply.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    QCOMPARE(device.mode(), DeviceMode::Settings);

    // Where the device would stay silent, garbage comes instead.
    device.answer(kWorking, kPowerOn);
    const QByteArray instead = replyBytes(device.answer(kQuery, kPowerOn));
    QVERIFY(!instead.isEmpty());
    QVERIFY(!instead.contains("+++@@@AAA="));

    // Seeded: the same garbage every run.
    DeviceModel twin(kPowerOn, options);
    QCOMPARE(replyBytes(twin.answer(kEnter, kPowerOn)), reply);
}

void TestDevsimModel::parsesFaultNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Fault>("fault");

    QTest::newRow("none") << "none" << true << Fault {};
    QTest::newRow("silent") << "silent" << true << Fault {FaultKind::Silent};
    QTest::newRow("refuse") << "refuse" << true << Fault {FaultKind::Refuse};
    QTest::newRow("slow with ms") << "slow:2500" << true << Fault {FaultKind::Slow, 2500};
    QTest::newRow("split with zero ms") << "split:0" << true << Fault {FaultKind::Split, 0};
    QTest::newRow("long") << "long" << true << Fault {FaultKind::Long};
    QTest::newRow("noise") << "noise" << true << Fault {FaultKind::Noise};
    QTest::newRow("echo") << "echo" << true << Fault {FaultKind::Echo};
    QTest::newRow("slow without ms") << "slow" << false << Fault {};
    QTest::newRow("slow with empty ms") << "slow:" << false << Fault {};
    QTest::newRow("split with negative ms") << "split:-5" << false << Fault {};
    QTest::newRow("slow with a plus sign") << "slow:+5" << false << Fault {};
    QTest::newRow("slow beyond a minute") << "slow:60001" << false << Fault {};
    QTest::newRow("ms on a plain mode") << "echo:5" << false << Fault {};
    QTest::newRow("capitals") << "Silent" << false << Fault {};
    QTest::newRow("unknown") << "loud" << false << Fault {};
}

void TestDevsimModel::parsesFaultNames()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(Fault, fault);

    const std::optional<Fault> parsed = parseFault(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        QCOMPARE(*parsed, fault);
        QCOMPARE(faultText(*parsed), text);
    }
}

void TestDevsimModel::cutsTheStreamIntoLines_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArrayList>("lines");

    QTest::newRow("one line") << QByteArrayList {"+++@@@AAA=?\r\n"} << QByteArrayList {"+++@@@AAA=?\r\n"};
    QTest::newRow("two lines in one chunk") << QByteArrayList {"a\r\nb\r\n"} << QByteArrayList {"a\r\n", "b\r\n"};
    QTest::newRow("a line byte by byte") << QByteArrayList {"a", "b", "\r", "\n"} << QByteArrayList {"ab\r\n"};
    QTest::newRow("CR and LF in separate chunks") << QByteArrayList {"ab\r", "\ncd"} << QByteArrayList {"ab\r\n"};
    QTest::newRow("bare LF and bare CR do not end a line") << QByteArrayList {"a\nb\rc\r\n"} << QByteArrayList {"a\nb\rc\r\n"};
    QTest::newRow("empty lines dropped") << QByteArrayList {"\r\n\r\nx\r\n\r\n"} << QByteArrayList {"x\r\n"};
    QTest::newRow("unfinished line kept back") << QByteArrayList {"x\r\nhalf"} << QByteArrayList {"x\r\n"};
    QTest::newRow("NUL bytes inside a line") << QByteArrayList {QByteArray("a\0b\r\n", 5)} << QByteArrayList {QByteArray("a\0b\r\n", 5)};
    QTest::newRow("endless line cut off, next line intact")
        << QByteArrayList {QByteArray(5000, 'z'), "\r\n+++@@@AAA=?\r\n"} << QByteArrayList {"+++@@@AAA=?\r\n"};
}

void TestDevsimModel::cutsTheStreamIntoLines()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArrayList, lines);

    LineAssembler assembler;
    QByteArrayList got;
    for (const QByteArray &chunk : chunks)
        got += assembler.feed(chunk);
    QCOMPARE(got, lines);
}

QTEST_APPLESS_MAIN(TestDevsimModel)
#include "tst_devsim_model.moc"
