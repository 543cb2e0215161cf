// The simulated device's model: its answers and state changes for every line in
// every state, the settings window on a made-up clock, the fault modes' shaping
// of replies, the cutting of the byte stream into lines, and how the program
// reads the texts of its command line.

#include "devsim/argument_text.h"
#include "devsim/device_model.h"
#include "support/test_printing.h"

#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

using namespace quorvex::devsim;
using namespace std::chrono_literals;
using namespace std::string_literals;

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

using Lines = std::vector<std::string>;

std::string replyBytes(const Reply &reply)
{
    std::string out;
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
    void readsDecimalNumbers_data();
    void readsDecimalNumbers();
    void replacesBrokenUtf8InArguments_data();
    void replacesBrokenUtf8InArguments();
};

void TestDevsimModel::answersEachLineInEachState_data()
{
    QTest::addColumn<bool>("demo");
    QTest::addColumn<int>("windowMs");
    QTest::addColumn<Lines>("before"); // sent 10 ms after power-on
    QTest::addColumn<int>("atMs");               // when the line comes, after power-on
    QTest::addColumn<std::string>("line");
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<DeviceMode>("modeAfter");

    const Lines none;
    const Lines settings {kEnter};
    const DeviceMode normal = DeviceMode::NormalWork;
    const DeviceMode set = DeviceMode::Settings;

    QTest::newRow("enter-settings just after power-on") << false << 5000 << none << 0 << std::string(kEnter) << std::string(kSettingsAcceptedReply) << set;
    QTest::newRow("enter-settings in the window's last millisecond") << false << 5000 << none << 4999 << std::string(kEnter) << std::string(kSettingsAcceptedReply) << set;
    QTest::newRow("enter-settings when the window has closed") << false << 5000 << none << 5000 << std::string(kEnter) << std::string() << normal;
    QTest::newRow("enter-settings in a shortened window") << false << 200 << none << 199 << std::string(kEnter) << std::string(kSettingsAcceptedReply) << set;
    QTest::newRow("enter-settings after a shortened window") << false << 200 << none << 200 << std::string(kEnter) << std::string() << normal;
    QTest::newRow("enter-settings in demo mode a minute later") << true << 5000 << none << 60000 << std::string(kEnter) << std::string(kSettingsAcceptedReply) << set;
    QTest::newRow("enter-settings without its line end") << false << 5000 << none << 100 << std::string("+++@@@AAA=setting") << std::string(kSettingsAcceptedReply) << set;
    QTest::newRow("enter-settings in capitals") << false << 5000 << none << 100 << std::string("+++@@@AAA=SETTING\r\n") << std::string() << normal;
    QTest::newRow("version in normal work") << false << 5000 << none << 100 << std::string(kVersion) << std::string() << normal;
    QTest::newRow("query in normal work") << false << 5000 << none << 100 << std::string(kQuery) << std::string() << normal;
    QTest::newRow("working line in normal work") << false << 5000 << none << 100 << std::string(kWorking) << std::string() << normal;
    QTest::newRow("set line in normal work") << false << 5000 << none << 100 << std::string("+++@@@AAA=1200,odd,1200,odd,1200,odd,1200,odd,1,2\r\n") << std::string() << normal;

    QTest::newRow("enter-settings again in settings mode") << false << 5000 << settings << 9000 << std::string(kEnter) << std::string(kSettingsAcceptedReply) << set;
    QTest::newRow("version in settings mode") << false << 5000 << settings << 100 << std::string(kVersion) << std::string(kVersionReply) << set;
    QTest::newRow("version in lower case") << false << 5000 << settings << 100 << std::string("+++@@@AAA=ver\r\n") << std::string() << set;
    QTest::newRow("query shows the start values") << false << 5000 << settings << 100 << std::string(kQuery) << std::string(kStartValuesReply) << set;
    QTest::newRow("query long after the window") << false << 5000 << settings << 60000 << std::string(kQuery) << std::string(kStartValuesReply) << set;
    QTest::newRow("unknown command in settings mode") << false << 5000 << settings << 100 << std::string("+++@@@AAA=reset\r\n") << std::string() << set;
    QTest::newRow("line without the prefix") << false << 5000 << settings << 100 << std::string("hello\r\n") << std::string() << set;
    QTest::newRow("empty line") << false << 5000 << settings << 100 << std::string("\r\n") << std::string() << set;
    QTest::newRow("working line") << false << 5000 << settings << 100 << std::string(kWorking) << std::string(kWorkingReply) << normal;

    const Lines worked {kEnter, kWorking};
    QTest::newRow("query after the working line") << false << 5000 << worked << 100 << std::string(kQuery) << std::string() << normal;
    QTest::newRow("enter-settings after the working line, window still open") << false << 5000 << worked << 100 << std::string(kEnter) << std::string() << normal;
    QTest::newRow("enter-settings after the working line in demo mode") << true << 5000 << worked << 100 << std::string(kEnter) << std::string(kSettingsAcceptedReply) << set;
}

void TestDevsimModel::answersEachLineInEachState()
{
    QFETCH(bool, demo);
    QFETCH(int, windowMs);
    QFETCH(Lines, before);
    QFETCH(int, atMs);
    QFETCH(std::string, line);
    QFETCH(std::string, reply);
    QFETCH(DeviceMode, modeAfter);

    DeviceOptions options;
    options.demo = demo;
    options.settingsWindow = std::chrono::milliseconds(windowMs);
    DeviceModel device(kPowerOn, options);
    for (const std::string &earlier : before)
        QVERIFY(!device.answer(earlier, kPowerOn + 10ms).empty());

    const Reply answer = device.answer(line, kPowerOn + std::chrono::milliseconds(atMs));
    QCOMPARE(replyBytes(answer), reply);
    QVERIFY(answer.size() <= 1); // no fault: one burst at once, or nothing
    if (!answer.empty())
        QCOMPARE(answer.front().delay, 0ms);
    QCOMPARE(device.mode(), modeAfter);
}

void TestDevsimModel::setLineStoresValuesOnlyWhenAllAreValid_data()
{
    QTest::addColumn<std::string>("fields");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<std::string>("stored"); // the query reply's fields afterwards

    const std::string start = "9600,none,9600,none,9600,none,9600,none,1000,100";
    QTest::newRow("every baud and parity once")
        << std::string("1200,odd,2400,even,115200,none,230400,odd,0,10000") << true
        << std::string("1200,odd,2400,even,115200,none,230400,odd,0,10000");
    QTest::newRow("the other bauds")
        << std::string("4800,none,19200,none,38400,none,57600,none,5,5") << true
        << std::string("4800,none,19200,none,38400,none,57600,none,5,5");
    QTest::newRow("leading zeros in the numbers")
        << std::string("9600,none,9600,none,9600,none,9600,none,0500,00") << true
        << std::string("9600,none,9600,none,9600,none,9600,none,500,0");
    QTest::newRow("nine fields") << std::string("9600,none,9600,none,9600,none,9600,none,1000") << false << start;
    QTest::newRow("eleven fields") << std::string("9600,none,9600,none,9600,none,9600,none,1000,100,1") << false << start;
    QTest::newRow("two commas in a row") << std::string("9600,,none,9600,none,9600,none,9600,none,1000,100") << false << start;
    QTest::newRow("baud not in the table") << std::string("12000,none,9600,none,9600,none,9600,none,1000,100") << false << start;
    QTest::newRow("parity in capitals") << std::string("9600,NONE,9600,none,9600,none,9600,none,1000,100") << false << start;
    QTest::newRow("baud and parity swapped") << std::string("none,9600,9600,none,9600,none,9600,none,1000,100") << false << start;
    QTest::newRow("timeout above 10000") << std::string("9600,none,9600,none,9600,none,9600,none,10001,100") << false << start;
    QTest::newRow("negative polling interval") << std::string("9600,none,9600,none,9600,none,9600,none,1000,-1") << false << start;
    QTest::newRow("timeout with a letter") << std::string("9600,none,9600,none,9600,none,9600,none,10a,100") << false << start;
    QTest::newRow("empty timeout") << std::string("9600,none,9600,none,9600,none,9600,none,,100") << false << start;
    QTest::newRow("polling interval with a space") << std::string("9600,none,9600,none,9600,none,9600,none,1000, 100") << false << start;
}

void TestDevsimModel::setLineStoresValuesOnlyWhenAllAreValid()
{
    QFETCH(std::string, fields);
    QFETCH(bool, accepted);
    QFETCH(std::string, stored);

    DeviceModel device(kPowerOn);
    device.answer(kEnter, kPowerOn);
    const Reply answer = device.answer("+++@@@AAA=" + fields + "\r\n", kPowerOn + 10ms);
    QCOMPARE(replyBytes(answer), std::string(accepted ? kSetAcceptedReply : kSetRejectedReply));
    QCOMPARE(joinParameters(device.parameters()), stored);
    QCOMPARE(replyBytes(device.answer(kQuery, kPowerOn + 20ms)), "+++@@@AAA=" + stored + "\r\n");
    QCOMPARE(device.mode(), DeviceMode::Settings);

    // The same rule applies to ten values set from outside.
    Lines texts;
    for (std::size_t from = 0;;) {
        const std::size_t comma = fields.find(',', from);
        texts.push_back(fields.substr(from, comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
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
             std::string(kSetAcceptedReply));
    device.answer(kWorking, kPowerOn + 3s);
    QVERIFY(device.answer(kEnter, kPowerOn + 4s).empty());

    const Clock::time_point again = kPowerOn + 60s;
    device.powerCycle(again);
    QCOMPARE(device.mode(), DeviceMode::NormalWork);
    QVERIFY(device.answer(kQuery, again + 1s).empty());
    QCOMPARE(replyBytes(device.answer(kEnter, again + 4999ms)), std::string(kSettingsAcceptedReply));
    QCOMPARE(replyBytes(device.answer(kQuery, again + 5s)),
             std::string("+++@@@AAA=2400,odd,9600,none,9600,none,9600,none,7,8\r\n"));

    // Power lost in settings mode: normal work afterwards, and the window counts from the new power-on.
    device.powerCycle(again + 10s);
    QCOMPARE(device.mode(), DeviceMode::NormalWork);
    QVERIFY(device.answer(kEnter, again + 15s).empty());
}

void TestDevsimModel::faultShapesTheReply_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Lines>("before");
    QTest::addColumn<std::string>("line");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<DeviceMode>("modeAfter");

    const Lines none;
    const Lines settings {kEnter};
    const std::string version(kVersionReply);
    QTest::newRow("silent enters settings mode without a word")
        << Fault {FaultKind::Silent} << none << std::string(kEnter) << Reply() << DeviceMode::Settings;
    QTest::newRow("refuse denies settings mode in capitals")
        << Fault {FaultKind::Refuse} << none << std::string(kEnter)
        << Reply {{kSettingsRefusedReply, 0ms}} << DeviceMode::NormalWork;
    QTest::newRow("refuse leaves other lines unanswered")
        << Fault {FaultKind::Refuse} << Lines {kEnter} << std::string(kQuery) << Reply() << DeviceMode::NormalWork;
    QTest::newRow("slow starts the reply late")
        << Fault {FaultKind::Slow, 2500} << settings << std::string(kVersion)
        << Reply {{version, 2500ms}} << DeviceMode::Settings;
    QTest::newRow("slow sends nothing where nothing is due")
        << Fault {FaultKind::Slow, 2500} << settings << std::string("+++@@@AAA=reset\r\n") << Reply() << DeviceMode::Settings;
    QTest::newRow("split sends two halves apart")
        << Fault {FaultKind::Split, 120} << settings << std::string(kVersion)
        << Reply {{version.substr(0, 3), 0ms}, {version.substr(3), 120ms}} << DeviceMode::Settings;
    QTest::newRow("echo sends the line back")
        << Fault {FaultKind::Echo} << none << std::string(kEnter) << Reply {{kEnter, 0ms}} << DeviceMode::Settings;
    QTest::newRow("echo also in normal work")
        << Fault {FaultKind::Echo} << none << std::string(kQuery) << Reply {{kQuery, 0ms}} << DeviceMode::NormalWork;
}

void TestDevsimModel::faultShapesTheReply()
{
    QFETCH(Fault, fault);
    QFETCH(Lines, before);
    QFETCH(std::string, line);
    QFETCH(Reply, reply);
    QFETCH(DeviceMode, modeAfter);

    DeviceOptions options;
    options.fault = fault;
    DeviceModel device(kPowerOn, options);
    for (const std::string &earlier : before)
        device.answer(earlier, kPowerOn);
    QCOMPARE(device.answer(line, kPowerOn + 10ms), reply);
    QCOMPARE(device.mode(), modeAfter);
}

void TestDevsimModel::longFaultSendsMoreThanAFrame()
{
    DeviceOptions options;
    options.fault = {FaultKind::Long};
    DeviceModel device(kPowerOn, options);
    const std::string reply = replyBytes(device.answer(kEnter, kPowerOn));
    QCOMPARE(reply.size(), std::size_t(kLongReplyBytes));
    QVERIFY(reply.size() > 250);
    QVERIFY(reply.starts_with(kSettingsAcceptedReply));
    QVERIFY(reply.ends_with("\r\n"));
    QCOMPARE(device.mode(), DeviceMode::Settings);
    QCOMPARE(replyBytes(device.answer(kQuery, kPowerOn)).size(), std::size_t(kLongReplyBytes));
    device.answer(kWorking, kPowerOn);
    QVERIFY(device.answer(kQuery, kPowerOn).empty()); // no answer stays no answer
}

void TestDevsimModel::noiseFaultSurroundsRepliesWithBinaryGarbage()
{
    DeviceOptions options;
    options.fault = {FaultKind::Noise};
    DeviceModel device(kPowerOn, options);
    const std::string reply = replyBytes(device.answer(kEnter, kPowerOn));
    const std::size_t at = reply.find(kSettingsAcceptedReply);
    QVERIFY(at != std::string::npos && at > 0); // garbage in front
    QVERIFY(at + (sizeof kSettingsAcceptedReply - 1) < reply.size()); // and behind
    QVERIFY(reply.find('\0') != std::string::npos);
    QVERIFY(std::any_of(reply.begin(), reply.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    QCOMPARE(device.mode(), DeviceMode::Settings);

    // Where the device would stay silent, garbage comes instead.
    device.answer(kWorking, kPowerOn);
    const std::string instead = replyBytes(device.answer(kQuery, kPowerOn));
    QVERIFY(!instead.empty());
    QVERIFY(instead.find("+++@@@AAA=") == std::string::npos);

    // Seeded: the same garbage every run.
    DeviceModel twin(kPowerOn, options);
    QCOMPARE(replyBytes(twin.answer(kEnter, kPowerOn)), reply);
}

void TestDevsimModel::parsesFaultNames_data()
{
    QTest::addColumn<std::string>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Fault>("fault");

    QTest::newRow("none") << "none"s << true << Fault {};
    QTest::newRow("silent") << "silent"s << true << Fault {FaultKind::Silent};
    QTest::newRow("refuse") << "refuse"s << true << Fault {FaultKind::Refuse};
    QTest::newRow("slow with ms") << "slow:2500"s << true << Fault {FaultKind::Slow, 2500};
    QTest::newRow("split with zero ms") << "split:0"s << true << Fault {FaultKind::Split, 0};
    QTest::newRow("long") << "long"s << true << Fault {FaultKind::Long};
    QTest::newRow("noise") << "noise"s << true << Fault {FaultKind::Noise};
    QTest::newRow("echo") << "echo"s << true << Fault {FaultKind::Echo};
    QTest::newRow("slow without ms") << "slow"s << false << Fault {};
    QTest::newRow("slow with empty ms") << "slow:"s << false << Fault {};
    QTest::newRow("split with negative ms") << "split:-5"s << false << Fault {};
    QTest::newRow("slow with a plus sign") << "slow:+5"s << false << Fault {};
    QTest::newRow("slow beyond a minute") << "slow:60001"s << false << Fault {};
    QTest::newRow("ms on a plain mode") << "echo:5"s << false << Fault {};
    QTest::newRow("capitals") << "Silent"s << false << Fault {};
    QTest::newRow("unknown") << "loud"s << false << Fault {};
}

void TestDevsimModel::parsesFaultNames()
{
    QFETCH(std::string, text);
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
    QTest::addColumn<Lines>("chunks");
    QTest::addColumn<Lines>("lines");

    QTest::newRow("one line") << Lines {"+++@@@AAA=?\r\n"} << Lines {"+++@@@AAA=?\r\n"};
    QTest::newRow("two lines in one chunk") << Lines {"a\r\nb\r\n"} << Lines {"a\r\n", "b\r\n"};
    QTest::newRow("a line byte by byte") << Lines {"a", "b", "\r", "\n"} << Lines {"ab\r\n"};
    QTest::newRow("CR and LF in separate chunks") << Lines {"ab\r", "\ncd"} << Lines {"ab\r\n"};
    QTest::newRow("bare LF and bare CR do not end a line") << Lines {"a\nb\rc\r\n"} << Lines {"a\nb\rc\r\n"};
    QTest::newRow("empty lines dropped") << Lines {"\r\n\r\nx\r\n\r\n"} << Lines {"x\r\n"};
    QTest::newRow("unfinished line kept back") << Lines {"x\r\nhalf"} << Lines {"x\r\n"};
    QTest::newRow("NUL bytes inside a line") << Lines {std::string("a\0b\r\n", 5)} << Lines {std::string("a\0b\r\n", 5)};
    QTest::newRow("endless line cut off, next line intact")
        << Lines {std::string(5000, 'z'), "\r\n+++@@@AAA=?\r\n"} << Lines {"+++@@@AAA=?\r\n"};
}

void TestDevsimModel::cutsTheStreamIntoLines()
{
    QFETCH(Lines, chunks);
    QFETCH(Lines, lines);

    LineAssembler assembler;
    Lines got;
    for (const std::string &chunk : chunks) {
        const Lines completed = assembler.feed(chunk);
        got.insert(got.end(), completed.begin(), completed.end());
    }
    QCOMPARE(got, lines);
}

void TestDevsimModel::readsDecimalNumbers_data()
{
    QTest::addColumn<std::string>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    QTest::newRow("zero") << "0"s << true << 0;
    QTest::newRow("an hour of ms") << "3600000"s << true << 3600000;
    QTest::newRow("leading zeros") << "007"s << true << 7;
    QTest::newRow("white space around") << " \t42\n"s << true << 42;
    QTest::newRow("plus sign") << "+7"s << true << 7;
    QTest::newRow("minus sign") << "-1"s << true << -1;
    QTest::newRow("largest int") << "2147483647"s << true << 2147483647;
    QTest::newRow("smallest int") << "-2147483648"s << true << int(-2147483648LL);
    QTest::newRow("past the largest int") << "2147483648"s << false << 0;
    QTest::newRow("far past it") << "99999999999999999999"s << false << 0;
    QTest::newRow("empty") << ""s << false << 0;
    QTest::newRow("white space only") << "  "s << false << 0;
    QTest::newRow("sign only") << "-"s << false << 0;
    QTest::newRow("two signs") << "--1"s << false << 0;
    QTest::newRow("space after the sign") << "- 1"s << false << 0;
    QTest::newRow("space inside") << "4 2"s << false << 0;
    QTest::newRow("a unit") << "5s"s << false << 0;
    QTest::newRow("hexadecimal") << "0x10"s << false << 0;
    QTest::newRow("exponent") << "1e3"s << false << 0;
    QTest::newRow("no-break space in front") << "\xC2\xA0""5"s << false << 0;
    QTest::newRow("full-width digit") << "\xEF\xBC\x95"s << false << 0;
}

void TestDevsimModel::readsDecimalNumbers()
{
    QFETCH(std::string, text);
    QFETCH(bool, valid);
    QFETCH(int, value);

    const std::optional<int> number = decimalNumber(text);
    QCOMPARE(number.has_value(), valid);
    if (valid)
        QCOMPARE(*number, value);
}

void TestDevsimModel::replacesBrokenUtf8InArguments_data()
{
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<std::string>("text");

    const std::string bad = "\xEF\xBF\xBD"; // U+FFFD
    QTest::newRow("ASCII") << "--name"s << "--name"s;
    QTest::newRow("two, three and four bytes") << "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"s
                                               << "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"s;
    QTest::newRow("a stray continuation byte") << "a\x80z"s << "a" + bad + "z";
    QTest::newRow("Latin-1") << "caf\xE9"s << "caf" + bad;
    QTest::newRow("a sequence cut short") << "\xE4\xB8z"s << bad + bad + "z";
    QTest::newRow("an overlong form") << "\xC0\xAF"s << bad + bad;
    QTest::newRow("a surrogate") << "\xED\xA0\x80"s << bad + bad + bad;
    QTest::newRow("past U+10FFFF") << "\xF4\x90\x80\x80"s << bad + bad + bad + bad;
    QTest::newRow("byte-order mark in front dropped") << "\xEF\xBB\xBF--help"s << "--help"s;
    QTest::newRow("byte-order mark inside kept") << "a\xEF\xBB\xBF"s << "a\xEF\xBB\xBF"s;
}

void TestDevsimModel::replacesBrokenUtf8InArguments()
{
    QFETCH(std::string, bytes);
    QFETCH(std::string, text);

    QCOMPARE(validUtf8(bytes), text);
}

QTEST_APPLESS_MAIN(TestDevsimModel)
#include "tst_devsim_model.moc"
