// quorvex-cli's command line, its values and its parameter files: what is
// taken, and what is refused before anything reaches a port. No application
// object, no port.
#include "cli_engine/cli_fields.h"
#include "cli/command_line.h"
#include "cli_engine/parameter_file.h"
#include "protocol/parameter_rules.h"
#include "support/bytes.h"

#include <QTest>

using namespace quorvex;
using namespace quorvex::cli;

using Settings = std::vector<FieldSetting>;
// Puts the vector into Qt's meta-type system, so that addColumn, QFETCH and QTEST can carry it in
// a data column. The macro specialises a template and has to stand at global scope, before the
// first use of the column type.
Q_DECLARE_METATYPE(Settings)

class TestCliArguments : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs the slots in this order and pairs them by name: a slot ending in _data fills a
    // table, and the slot without that ending then runs once for each row. Renaming one of a pair
    // without the other leaves the test without its rows.
    void shouldParseTheCommandLine_data();
    void shouldParseTheCommandLine();
    void shouldTakeShortOptionsAndFlags_data();
    void shouldTakeShortOptionsAndFlags();
    void shouldRefuseBadUsageNamingWhatIsWrong_data();
    void shouldRefuseBadUsageNamingWhatIsWrong();
    void shouldTakeEveryTableValueAndNothingElse_data();
    void shouldTakeEveryTableValueAndNothingElse();
    void shouldCheckEveryValueOfAParameterFile_data();
    void shouldCheckEveryValueOfAParameterFile();
    // Has no _data partner, so it runs once, with its values in the body.
    void shouldLetSetOptionsOverrideTheFile();
};

namespace {
// Builds an expected entry straight from its parts, without checkFieldValue. The value must
// therefore be written as the code under test leaves it: "50" where the command line said 0050.
FieldSetting setting(const char *name, const char *value) { return {fieldIndexOf(name), value}; }

// The command line as the terminal hands it over: UTF-8 bytes.
std::vector<std::string> argsOf(const QStringList &args)
{
    // The program's own name is not in the list: the first element is already the command, as in
    // {"ports"}. toStdString gives UTF-8 whatever the locale of the machine.
    std::vector<std::string> out;
    for (const QString &arg : args)
        out.push_back(arg.toStdString());
    return out;
}

// Turns the parsed ports into the type of the "ports" column, so that QTEST can compare the two
// lists and print both when they differ. Order and duplicates are kept.
QStringList textsOf(const std::vector<std::string> &texts)
{
    QStringList out;
    for (const std::string &text : texts)
        out << qtext(text);
    return out;
}
} // namespace

// How QCOMPARE shows settings that differ (found by argument-dependent lookup).
namespace quorvex::cli {
// Writes each entry as index=value with a blank after it; the index is the field's number, not its
// name. An empty list gives an empty text.
char *toString(const Settings &settings)
{
    QByteArray shown;
    for (const FieldSetting &s : settings)
        shown += QByteArray::number(s.field) + '=' + qbytes(s.value) + ' ';
    // QtTest releases the text with delete[], which matches the new[] inside qstrdup. Returning
    // shown's own buffer would leave a dangling pointer once the function ends.
    return qstrdup(shown.constData());
}
} // namespace quorvex::cli

// Each row streams its values in the order of the addColumn calls, and QtTest checks their types
// as they come. An option that is absent is expected at its default: no ports, wait 0, no JSON, no
// settings, no file, reply time 2000 ms, empty text.
void TestCliArguments::shouldParseTheCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    // Held as int, so that the Command enumeration needs no meta-type of its own; the test casts
    // the parsed command the same way.
    QTest::addColumn<int>("command");
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<bool>("json");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QString>("fromFile");
    QTest::addColumn<int>("replyMs");
    QTest::addColumn<QByteArray>("text");

    const Settings none;
    // The reply time is 2000 here although listing ports sends nothing: the default is expected in
    // the request whichever command was given.
    QTest::newRow("ports") << QStringList {"ports"} << int(Command::Ports) << QStringList() << 0 << false << none
                           << QString() << 2000 << QByteArray();
    QTest::newRow("ports as JSON") << QStringList {"ports", "--json"} << int(Command::Ports) << QStringList() << 0
                                   << true << none << QString() << 2000 << QByteArray();
    QTest::newRow("read of the first port") << QStringList {"read"} << int(Command::Read) << QStringList() << 0
                                            << false << none << QString() << 2000 << QByteArray();
    // Mixes both spellings, the value as the next word and the value after an equals sign. The
    // ports must come out in the order given, and the names are taken as they stand, whether or
    // not such a port exists.
    QTest::newRow("read of three ports, in order")
        << QStringList {"read", "--port", "COM3", "--port=/dev/ttyUSB0", "--port", "bench-a"} << int(Command::Read)
        << QStringList {"COM3", "/dev/ttyUSB0", "bench-a"} << 0 << false << none << QString() << 2000 << QByteArray();
    // --wait is given in seconds and kept in milliseconds, so 10 becomes 10000.
    QTest::newRow("read waiting 10 s, as JSON") << QStringList {"read", "--wait", "10", "--json"}
                                                << int(Command::Read) << QStringList() << 10000 << true << none
                                                << QString() << 2000 << QByteArray();
    // The fraction must survive the change of unit: 2.5 s is 2500 ms, where a whole-number parse
    // would give 2000.
    QTest::newRow("a wait in tenths of a second") << QStringList {"read", "--wait=2.5"} << int(Command::Read)
                                                  << QStringList() << 2500 << false << none << QString() << 2000
                                                  << QByteArray();
    // In --set=timeout=500 the first equals sign ends the option's name and the second parts field
    // from value. The settings keep the order of the command line, which matters because the
    // vectors are compared element by element.
    QTest::newRow("write of two fields, in the order given")
        << QStringList {"write", "--set", "com2.baud=115200", "--set=timeout=500"} << int(Command::Write)
        << QStringList() << 0 << false << Settings {setting("com2.baud", "115200"), setting("timeout", "500")}
        << QString() << 2000 << QByteArray();
    // The parser hands on the checked form of a value and not the typed one: 0050 is within range
    // and comes out as 50.
    QTest::newRow("a number's leading zeros go") << QStringList {"write", "--set", "interval=0050"}
                                                 << int(Command::Write) << QStringList() << 0 << false
                                                 << Settings {setting("interval", "50")} << QString()
                                                 << 2000 << QByteArray();
    // Parsing keeps just the file's name and leaves the settings empty. What a file may hold is
    // tested through settingsFromJson further down, and the joining of both sources through
    // mergedSettings.
    QTest::newRow("write from a file") << QStringList {"write", "--from", "unit.json", "--port", "COM1"}
                                       << int(Command::Write) << QStringList {"COM1"} << 0 << false << none
                                       << QString("unit.json") << 2000 << QByteArray();
    // --reply-ms counts in milliseconds, unlike --wait, so 500 stays 500.
    QTest::newRow("send with a reply time") << QStringList {"send", "--reply-ms", "500", "+++@@@AAA=Ver"}
                                            << int(Command::Send) << QStringList() << 0 << false << none
                                            << QString() << 500 << QByteArray("+++@@@AAA=Ver");
    // Without the separator --x would be read as an option. The separator itself does not become
    // part of the text.
    QTest::newRow("send of a text that begins with a dash, after --")
        << QStringList {"send", "--", "--x"} << int(Command::Send) << QStringList() << 0 << false << none << QString()
        << 2000 << QByteArray("--x");
    // The argument arrives as six bytes of UTF-8 and must leave as four of GBK, two for each
    // character. The expected bytes are spelled out so that the conversion is not checked against
    // itself.
    QTest::newRow("send of Chinese text goes out in GBK")
        << QStringList {"send", QString::fromUtf8("设置")} << int(Command::Send) << QStringList() << 0 << false << none
        << QString() << 2000 << QByteArray("\xC9\xE8\xD6\xC3");
    QTest::newRow("help") << QStringList {"--help"} << int(Command::Help) << QStringList() << 0 << false << none
                          << QString() << 2000 << QByteArray();
    // A write without --set or --from is refused when it stands alone, as a later table shows.
    // Asking for help has to win over that check.
    QTest::newRow("help after a command") << QStringList {"write", "--help"} << int(Command::Help) << QStringList()
                                          << 0 << false << none << QString() << 2000 << QByteArray();
    QTest::newRow("version") << QStringList {"--version"} << int(Command::Version) << QStringList() << 0 << false
                             << none << QString() << 2000 << QByteArray();
}

void TestCliArguments::shouldParseTheCommandLine()
{
    QFETCH(QStringList, args);
    const ParsedRequest parsed = parseRequest(argsOf(args));
    // Stops the row with the parser's own message when the command line was refused. It has to
    // come before the next line, which dereferences the optional.
    QVERIFY2(parsed.request.has_value(), parsed.error.c_str());
    const Request &r = *parsed.request;
    // QTEST compares the value with the current row's column of the given name, so these columns
    // need no QFETCH of their own.
    QTEST(int(r.command), "command");
    // For help and version the command alone is the answer. The other columns of those rows are
    // fillers that QtTest requires, and they are not compared.
    if (r.command == Command::Help || r.command == Command::Version)
        return;
    QTEST(textsOf(r.ports), "ports");
    QTEST(r.waitMs, "waitMs");
    QTEST(r.json, "json");
    QTEST(r.settings, "settings");
    QTEST(qtext(r.fromFile), "fromFile");
    QTEST(r.replyMs, "replyMs");
    QTEST(qbytes(r.text), "text");
}

// A second table with fewer columns, for the short spellings and for the dry-run and trace flags
// that the first table does not look at.
void TestCliArguments::shouldTakeShortOptionsAndFlags_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<bool>("trace");
    QTest::addColumn<QByteArray>("text");
    // The short forms must act like the long ones: -p may be repeated and keeps its order even
    // with other options in between, and -w 3 gives 3000 ms.
    QTest::newRow("-p, -w and -j") << QStringList {"read", "-p", "COM1", "-w", "3", "-j", "-p", "bench-2"}
                                   << QStringList {"COM1", "bench-2"} << 3000 << true << false << false << QByteArray();
    QTest::newRow("a write's dry run, traced")
        << QStringList {"write", "--dry-run", "--trace", "--set", "timeout=5"} << QStringList() << 0 << false << true
        << true << QByteArray();
    QTest::newRow("send waiting, as JSON") << QStringList {"send", "--wait", "30", "--json", "-p", "COM2", "x"}
                                           << QStringList {"COM2"} << 30000 << true << false << false << QByteArray("x");
    // A single-dash word that is no known short option is not refused: for send it becomes the
    // text, with no separator needed.
    QTest::newRow("another short word is a TEXT") << QStringList {"send", "-x"} << QStringList() << 0 << false << false
                                                  << false << QByteArray("-x");
    // The counterpart of the row above: -j is a known flag, so it needs the separator to be sent
    // as text. The json column must then stay false.
    QTest::newRow("-j after -- is a TEXT") << QStringList {"send", "--", "-j"} << QStringList() << 0 << false << false
                                           << false << QByteArray("-j");
}

// The command is not compared here, since these rows are about options. The check for a value
// comes first because the lines after it reach through the optional.
void TestCliArguments::shouldTakeShortOptionsAndFlags()
{
    QFETCH(QStringList, args);
    const ParsedRequest parsed = parseRequest(argsOf(args));
    QVERIFY2(parsed.request.has_value(), parsed.error.c_str());
    QTEST(textsOf(parsed.request->ports), "ports");
    QTEST(parsed.request->waitMs, "waitMs");
    QTEST(parsed.request->json, "json");
    QTEST(parsed.request->dryRun, "dryRun");
    QTEST(parsed.request->trace, "trace");
    QTEST(qbytes(parsed.request->text), "text");
}

// The second column is a fragment that the message must contain, not the whole message. Rewording
// around it is free, but the option, field or value at fault has to stay named.
void TestCliArguments::shouldRefuseBadUsageNamingWhatIsWrong_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    QTest::newRow("no command") << QStringList() << "command is missing";
    QTest::newRow("an unknown command") << QStringList {"flash"} << "unknown command \"flash\"";
    QTest::newRow("an option the command does not take") << QStringList {"ports", "--port", "COM1"} << "--port";
    QTest::newRow("send with --set") << QStringList {"send", "--set", "timeout=5", "x"} << "--set";
    QTest::newRow("read with --dry-run") << QStringList {"read", "--dry-run"} << "--dry-run";
    QTest::newRow("a value for --trace") << QStringList {"read", "--trace=1"} << "--trace takes no value";
    // The message names the long form even when the short one was typed, so the same fragment
    // serves this row and the next.
    QTest::newRow("-p without its value") << QStringList {"read", "-p"} << "--port wants a value";
    QTest::newRow("an option without its value") << QStringList {"read", "--port"} << "--port wants a value";
    QTest::newRow("a value for --json") << QStringList {"read", "--json=yes"} << "--json takes no value";
    // The word after --wait is taken as its value even though it begins with a dash, so the
    // complaint is about seconds and not about an unknown option.
    QTest::newRow("a negative wait") << QStringList {"read", "--wait", "-1"} << "--wait wants seconds";
    QTest::newRow("a wait that is no number") << QStringList {"read", "--wait", "soon"} << "--wait wants seconds";
    // A day has 24 x 3600 = 86400 seconds; this is the first whole second beyond it.
    QTest::newRow("a wait of more than a day") << QStringList {"read", "--wait", "86401"} << "--wait wants seconds";
    QTest::newRow("a reply time that is no number") << QStringList {"send", "--reply-ms", "2s", "x"} << "--reply-ms";
    // One past the upper limit. A valid --set is included so that the missing-settings message
    // cannot be the reason for the refusal.
    QTest::newRow("more than ten retries") << QStringList {"write", "--set", "timeout=5", "--retries", "11"}
                                           << "--retries wants a number from 0 to 10";
    QTest::newRow("retries for a read") << QStringList {"read", "--retries", "1"} << "--retries";
    QTest::newRow("write with nothing to write") << QStringList {"write"} << "--set FIELD=VALUE or --from FILE";
    QTest::newRow("--set without =") << QStringList {"write", "--set", "timeout"} << "FIELD=VALUE";
    // The fragment stops after the first field name, so the row proves that the list is given and
    // how it starts, without repeating it whole.
    QTest::newRow("an unknown field, with the list of fields")
        << QStringList {"write", "--set", "com5.baud=9600"} << "unknown field \"com5.baud\"; fields: com1.baud";
    // Differs from an allowed rate by one. The whole table is part of the fragment, so adding a
    // baud rate means changing this row as well.
    QTest::newRow("a baud rate outside the table, with the table")
        << QStringList {"write", "--set", "com1.baud=9601"} << "com1.baud: \"9601\" is not allowed; allowed values: 1200 2400 4800 9600 19200 38400 57600 115200 230400";
    QTest::newRow("a parity outside the table, with the table")
        << QStringList {"write", "--set", "com4.parity=mark"} << "com4.parity: \"mark\" is not allowed; allowed values: none odd even";
    QTest::newRow("a timeout past 10000, with the range")
        << QStringList {"write", "--set", "timeout=10001"} << "timeout: \"10001\" is not allowed; allowed values: decimal digits, 0 to 10000";
    QTest::newRow("two --from") << QStringList {"write", "--from", "a", "--from", "b"} << "one --from";
    QTest::newRow("send with two ports") << QStringList {"send", "--port", "COM1", "--port", "COM2", "x"}
                                         << "one --port";
    QTest::newRow("send without TEXT") << QStringList {"send"} << "one TEXT";
    QTest::newRow("send with two texts") << QStringList {"send", "a", "b"} << "one TEXT";
    QTest::newRow("send of an empty text") << QStringList {"send", ""} << "not empty";
    // The leading "ok " can be carried and the emoji cannot, so one such character must be enough
    // to refuse the whole text rather than send part of it.
    QTest::newRow("send of a character GBK cannot carry") << QStringList {"send", QString::fromUtf8("ok \U0001F600")}
                                                           << "GBK";
    QTest::newRow("read with a stray argument") << QStringList {"read", "COM3"} << "no argument \"COM3\"";
    QTest::newRow("send with --log") << QStringList {"send", "--log", "u.jsonl", "x"} << "--log";
    QTest::newRow("two --log") << QStringList {"read", "--log", "a", "--log", "b"} << "--log wants one file";
    // This row and the next two each leave out one of the three things a station needs, log, port
    // or settings, and give the other two. The message can then be about the missing one alone.
    QTest::newRow("a station without a log")
        << QStringList {"station", "--port", "COM1", "--set", "timeout=5"} << "--log FILE";
    QTest::newRow("a station without a port")
        << QStringList {"station", "--set", "timeout=5", "--log", "u.jsonl"} << "station wants --port P";
    QTest::newRow("a station with nothing to write")
        << QStringList {"station", "--port", "COM1", "--log", "u.jsonl"} << "--from FILE or --set";
    // Port, settings and log are missing too, yet the message must be about the option. An option
    // the command does not take is reported ahead of what is missing.
    QTest::newRow("a station with --json") << QStringList {"station", "--json"} << "station takes no option --json";
    // The name holds a real line feed, not a backslash and an n. As in the row above, the bad
    // value is reported before the missing port and log.
    QTest::newRow("a station name with a line end")
        << QStringList {"station", "--station", "line\n7"} << "--station wants a name of printable text";
    // The equals sign with nothing after it is an empty value, which is a different case from an
    // option at the end of the line with no value at all.
    QTest::newRow("an empty station name") << QStringList {"read", "--station="} << "--station wants a name";
    QTest::newRow("a report of no record") << QStringList {"report", "--csv"} << "report wants one or more record files";
    QTest::newRow("a report with --port") << QStringList {"report", "--port", "COM1", "u.jsonl"} << "report takes no option --port";
}

// A refusal has two parts that must go together: no request, and an error text that holds the
// row's fragment. A failure prints the message that was given.
void TestCliArguments::shouldRefuseBadUsageNamingWhatIsWrong()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    const ParsedRequest parsed = parseRequest(argsOf(args));
    QVERIFY(!parsed.request.has_value());
    QVERIFY2(qtext(parsed.error).contains(says), parsed.error.c_str());
}

// The accepted rows for baud and parity are made from the protocol's tables, so a new table entry
// is tested without a change here. The rows after them are near misses and the edges of the number
// range.
void TestCliArguments::shouldTakeEveryTableValueAndNothingElse_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("sent"); // empty: refused
    // Every entry of the protocol's own tables, for a port of each kind.
    for (const std::string &baud : kBaudTable)
        QTest::addRow("com3.baud %s", baud.c_str()) << "com3.baud" << qbytes(baud) << qbytes(baud);
    // addRow formats its name like printf, hence c_str(). A table value must come out unchanged,
    // so it serves as both input and expectation.
    for (const std::string &parity : kParityTable)
        QTest::addRow("com2.parity %s", parity.c_str()) << "com2.parity" << qbytes(parity) << qbytes(parity);
    // 12000 begins with the table entry 1200. A search for part of a text would take it; the whole
    // text has to match.
    QTest::newRow("a baud field holding a table entry, 12000") << "com1.baud" << QByteArray("12000") << QByteArray();
    QTest::newRow("a baud rate with a blank") << "com1.baud" << QByteArray(" 9600") << QByteArray();
    QTest::newRow("parity in capitals") << "com1.parity" << QByteArray("NONE") << QByteArray();
    // Parity is given by its word; a number that could pass for a position in the table is
    // refused.
    QTest::newRow("a parity's number") << "com1.parity" << QByteArray("0") << QByteArray();
    QTest::newRow("timeout 0") << "timeout" << QByteArray("0") << QByteArray("0");
    QTest::newRow("timeout 10000") << "timeout" << QByteArray("10000") << QByteArray("10000");
    // Zeros alone must shrink to a single 0 and not to an empty text, which is what stripping all
    // leading zeros would leave.
    QTest::newRow("interval 00000 is 0") << "interval" << QByteArray("00000") << QByteArray("0");
    QTest::newRow("timeout 10001") << "timeout" << QByteArray("10001") << QByteArray();
    // 4294967297 is 2^32 + 1. Cut to 32 bits it would be 1 and pass the range check, so the size
    // must be judged before any such narrowing.
    QTest::newRow("timeout past the 32-bit range, wrapping to 1") << "timeout" << QByteArray("4294967297")
                                                                  << QByteArray();
    QTest::newRow("a negative timeout") << "timeout" << QByteArray("-5") << QByteArray();
    QTest::newRow("a timeout with a plus sign") << "timeout" << QByteArray("+5") << QByteArray();
    QTest::newRow("a timeout followed by letters") << "timeout" << QByteArray("12abc") << QByteArray();
    QTest::newRow("an empty timeout") << "timeout" << QByteArray() << QByteArray();
    // These are the digits 1 and 2 in their full-width form, three UTF-8 bytes each. A digit test
    // that follows Unicode would take them, but the device's line wants ASCII digits.
    QTest::newRow("full-width digits") << "interval" << QByteArray("\xEF\xBC\x91\xEF\xBC\x92") << QByteArray();
}

void TestCliArguments::shouldTakeEveryTableValueAndNothingElse()
{
    QFETCH(QString, field);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, sent);
    const int index = fieldIndexOf(field.toStdString());
    const CheckedValue checked = checkFieldValue(index, stdbytes(value));
    // An empty expectation can mean "refused" because no accepted row in the table yields an empty
    // value.
    if (sent.isEmpty()) {
        QVERIFY(!checked.error.empty());
        QVERIFY2(qtext(checked.error).startsWith(field + QStringLiteral(": ")), checked.error.c_str());
        // The message must hold the same list that allowedValuesOf gives for the field, so the
        // user sees what to type instead.
        QVERIFY(qtext(checked.error).contains(qtext(allowedValuesOf(index))));
    } else {
        // Compared as text rather than tested for emptiness, so that a failing row prints the
        // unexpected error.
        QCOMPARE(qtext(checked.error), QString());
        QCOMPARE(qbytes(checked.value), sent);
    }
}

// The error fragments for broken JSON include the parser library's own wording and byte positions.
// A library that words them differently fails these rows even if the same files are still refused.
// Positions count from 1.
void TestCliArguments::shouldCheckEveryValueOfAParameterFile_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QString>("says"); // empty: taken

    // Holds port, path and version beside the parameters, and these must not be taken for fields.
    // Its port is COM1 while the test asks for COM2: a single result is taken whichever port it
    // came from.
    const QByteArray readOutput = R"({"port": "COM1", "path": "/dev/pts/3", "version": "V1.20",
        "parameters": {"com1.baud": "9600", "com1.parity": "none", "com2.baud": "19200", "com2.parity": "odd",
                       "com3.baud": "9600", "com3.parity": "none", "com4.baud": "230400", "com4.parity": "even",
                       "timeout": "1000", "interval": "100"}})";
    QTest::newRow("what read --json prints, all ten fields in field order")
        << readOutput
        << Settings {setting("com1.baud", "9600"),   setting("com1.parity", "none"),
                                setting("com2.baud", "19200"),  setting("com2.parity", "odd"),
                                setting("com3.baud", "9600"),   setting("com3.parity", "none"),
                                setting("com4.baud", "230400"), setting("com4.parity", "even"),
                                setting("timeout", "1000"),     setting("interval", "100")}
        << QString();
    QTest::newRow("an array of one result") << QByteArray(R"([{"parameters": {"timeout": "5"}}])")
                                            << Settings {setting("timeout", "5")} << QString();
    // The number becomes the text "250", since settings carry their values as text.
    QTest::newRow("a whole number for the timeout") << QByteArray(R"({"parameters": {"timeout": 250}})")
                                                    << Settings {setting("timeout", "250")} << QString();
    // A whole number however it is written, for the fields that take digits.
    QTest::newRow("a whole number written with a fraction or an exponent")
        << QByteArray(R"({"parameters": {"timeout": 250.0, "interval": 2.5e1}})")
        << Settings {setting("timeout", "250"), setting("interval", "25")} << QString();
    // The three bytes in front are the UTF-8 byte order mark, which must be skipped. The escapes
    // spell "odd" and "12", so values are checked after unescaping and not as raw text.
    QTest::newRow("a byte order mark, and escapes")
        << QByteArray("\xEF\xBB\xBF" R"({"parameters": {"com1.parity": "\u006fdd", "timeout": "\u0031\u0032"}})")
        << Settings {setting("com1.parity", "odd"), setting("timeout", "12")} << QString();
    QTest::newRow("not JSON") << QByteArray("timeout=5") << Settings() << "not JSON";
    // A file that says a field twice, or a port twice, is refused: which one it means is a guess.
    QTest::newRow("a field given twice") << QByteArray(R"({"parameters": {"timeout": "5", "timeout": "7"}})")
                                         << Settings() << R"("timeout" given twice in one object: "5", then "7")";
    QTest::newRow("parameters given twice")
        << QByteArray(R"({"parameters": {"timeout": "5"}, "parameters": {"timeout": "7"}})") << Settings()
        << R"("parameters" given twice in one object: {"timeout":"5"}, then {"timeout":"7"})";
    // Both values are 5, and the file is still refused: the repetition counts, not the
    // disagreement.
    QTest::newRow("a flat field given twice") << QByteArray(R"({"timeout": 5, "interval": 1, "timeout": 5})")
                                              << Settings() << R"("timeout" given twice in one object: 5, then 5)";
    // Results are counted from 1, and the one for bench-1 in between is counted too, hence 1 and
    // 3.
    QTest::newRow("two results for this port")
        << QByteArray(R"([{"port": "COM2", "parameters": {"timeout": "1"}}, {"port": "bench-1", "parameters": {}},
                          {"port": "COM2", "parameters": {"timeout": "2"}}])")
        << Settings() << "results 1 and 3 are both for port COM2";
    // A failed read's result holds no parameters; its error says why.
    QTest::newRow("the result of a failed read")
        << QByteArray(R"json([{"port": "COM2", "path": "/dev/pts/4", "exit": 4,
                               "error": "the device refused settings mode (powered on more than 5 s ago?)"}])json")
        << Settings()
        << "the result for port COM2 holds no parameters: its read failed "
           "(exit 4: the device refused settings mode (powered on more than 5 s ago?))";
    QTest::newRow("a result without parameters") << QByteArray(R"({"exit": 0, "error": null, "reply": "ok"})")
                                                 << Settings() << "the result holds no parameters";
    // Why a file is not JSON, and at which byte, in the library's words.
    QTest::newRow("an empty file") << QByteArray() << Settings()
                                   << "not JSON at byte 1: syntax error while parsing value - unexpected end of input";
    // A lone 5 is valid JSON, so it gets past the parser and is refused for its shape instead.
    QTest::newRow("a number for a document") << QByteArray("5") << Settings()
                                             << "holds neither a JSON object nor an array";
    // The document closes at byte 18, a blank follows, and x is byte 20.
    QTest::newRow("text after the document")
        << QByteArray(R"({"parameters": {}} x)") << Settings()
        << "not JSON at byte 20: syntax error while parsing value - invalid literal; last read: "
           "'\"parameters\": {}} x'; expected end of input";
    QTest::newRow("a comma before the closing brace")
        << QByteArray(R"({"parameters": {"timeout": "5",}})") << Settings()
        << "not JSON at byte 32: syntax error while parsing object key - unexpected '}'";
    // The position is the end of the unexpected token: "interval" runs from byte 30 to its closing
    // quote at 39.
    QTest::newRow("a comma left out") << QByteArray(R"({"parameters": {"timeout": 5 "interval": 6}})") << Settings()
                                      << "not JSON at byte 39: syntax error while parsing object - unexpected string literal";
    // The text has 31 bytes. The string swallows both braces, and the end is noticed one past the
    // last byte, at 32.
    QTest::newRow("a quote left out")
        << QByteArray(R"({"parameters": {"timeout": "5}})") << Settings()
        << "not JSON at byte 32: syntax error while parsing value - invalid string: missing closing quote";
    QTest::newRow("single quotes") << QByteArray("{'parameters': {}}") << Settings()
                                   << "not JSON at byte 2: syntax error while parsing object key - invalid literal";
    // The syntax is right but the value does not fit, so the message carries no byte position.
    QTest::newRow("a number beyond a double") << QByteArray(R"({"parameters": {"timeout": 1e999}})") << Settings()
                                              << "not JSON: number overflow parsing '1e999'";
    QTest::newRow("a byte that is no UTF-8")
        << QByteArray("{\"parameters\": {\"timeout\": \"\xFF\"}}") << Settings()
        << "not JSON at byte 29: syntax error while parsing value - invalid string: ill-formed UTF-8 byte";
    QTest::newRow("an array left open")
        << QByteArray(R"([{"parameters": {"timeout": "5"}})") << Settings()
        << "not JSON at byte 34: syntax error while parsing array - unexpected end of input";
    // 15 bytes of opening and 1024 brackets make 1039, so the end is met at byte 1040. The depth
    // must end in an ordinary error and not exhaust the stack.
    QTest::newRow("deeply nested, left open")
        << QByteArray(R"({"parameters": )") + QByteArray(1024, '[') << Settings()
        << "not JSON at byte 1040: syntax error while parsing value - unexpected end of input";
    // What a lenient reader would take, and strict JSON does not.
    QTest::newRow("an unknown escape")
        << QByteArray(R"({"parameters": {"com1.parity": "\odd"}})") << Settings()
        << "not JSON at byte 34: syntax error while parsing value - invalid string: forbidden character after backslash";
    QTest::newRow("a raw tab in a text")
        << QByteArray("{\"parameters\": {\"timeout\": \"\t5\"}}") << Settings()
        << "not JSON at byte 29: syntax error while parsing value - invalid string: control character U+0009 (HT)";
    QTest::newRow("a number ending in a point")
        << QByteArray(R"({"parameters": {"timeout": 1.}})") << Settings()
        << "not JSON at byte 30: syntax error while parsing value - invalid number; expected digit after '.'";
    // Without a "parameters" key the object itself is read as the fields. In this form a baud rate
    // may be a bare number, unlike in the nested form, where a later row refuses it.
    QTest::newRow("a flat object with numbers and texts")
        << QByteArray(R"({"com2.baud": 19200, "com2.parity": "odd", "timeout": "5"})")
        << Settings {setting("com2.baud", "19200"), setting("com2.parity", "odd"), setting("timeout", "5")} << QString();
    QTest::newRow("a flat object with a number outside the table") << QByteArray(R"({"com2.baud": 19201})")
                                                                    << Settings() << "com2.baud: \"19201\" is not allowed";
    // In the flat form each key has to be a field, so "port", which is accepted beside
    // "parameters", is refused here.
    QTest::newRow("a flat object with a key that is no field") << QByteArray(R"({"port": "COM1", "timeout": "5"})")
                                                                << Settings() << "unknown field \"port\"";
    QTest::newRow("parameters that are no object") << QByteArray(R"({"parameters": ["5"]})") << Settings()
                                                   << "\"parameters\" is no object";
    // With several results the port decides and not the position: the second is chosen, and the
    // timeout of 1 from bench-1 must not get in.
    QTest::newRow("a read of several ports: this port's result")
        << QByteArray(R"([{"port": "bench-1", "parameters": {"timeout": "1"}}, {"port": "COM2", "parameters": {"timeout": "2"}}])")
        << Settings {setting("timeout", "2")} << QString();
    QTest::newRow("a read of several ports, none for this port")
        << QByteArray(R"([{"port": "bench-1", "parameters": {}}, {"port": "bench-2", "parameters": {}}])")
        << Settings() << "holds 2 results, none for port COM2";
    QTest::newRow("an unknown field") << QByteArray(R"({"parameters": {"com1.stop": "1"}})")
                                      << Settings() << "unknown field \"com1.stop\"";
    // One bad value refuses the whole file; the valid timeout before it is not handed back on its
    // own.
    QTest::newRow("a bad baud rate, however good the rest")
        << QByteArray(R"({"parameters": {"timeout": "5", "com2.baud": "9601"}})") << Settings()
        << "com2.baud: \"9601\" is not allowed";
    QTest::newRow("a number for a baud rate") << QByteArray(R"({"parameters": {"com1.baud": 9600}})")
                                              << Settings() << "com1.baud wants a text";
    // 2.5 is no whole number, while 2.5e1 in an earlier row is 25 and is taken. The value decides,
    // not the way it is written.
    QTest::newRow("a fraction for the interval") << QByteArray(R"({"parameters": {"interval": 2.5}})")
                                                 << Settings() << "interval wants a text";
    QTest::newRow("a timeout out of range") << QByteArray(R"({"parameters": {"timeout": "20000"}})")
                                            << Settings() << "timeout: \"20000\" is not allowed";
}

void TestCliArguments::shouldCheckEveryValueOfAParameterFile()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, says);
    std::string error;
    // Written to the port as the user names it: COM2.
    const std::optional<Settings> settings = settingsFromJson(stdbytes(json), "unit.json", error, "COM2");
    // An empty fragment marks a file that must be taken. The settings column of the refused rows
    // is a filler and is not compared.
    if (says.isEmpty()) {
        QVERIFY2(settings.has_value(), error.c_str());
        QTEST(*settings, "settings");
    } else {
        QVERIFY(!settings.has_value());
        // The message starts with the name passed in as the second argument. No such file is
        // opened: the JSON comes from the row.
        QVERIFY2(qtext(error).startsWith(QStringLiteral("unit.json: ")), error.c_str());
        QVERIFY2(qtext(error).contains(says), error.c_str());
    }
}

// timeout is in both lists, com1.baud just in the file and interval just in the options, so one
// merge covers replacing, keeping and adding.
void TestCliArguments::shouldLetSetOptionsOverrideTheFile()
{
    const Settings file = {setting("com1.baud", "9600"), setting("timeout", "1000")};
    const Settings options = {setting("timeout", "5"), setting("interval", "7")};
    // The overridden timeout keeps the place it had in the file, and the new interval goes to the
    // end. The comparison depends on this order.
    const Settings expected = {setting("com1.baud", "9600"), setting("timeout", "5"), setting("interval", "7")};
    QCOMPARE(mergedSettings(file, options), expected);
}

// Creates no application object, so a test added here cannot rely on an event loop or on anything
// else that needs one.
QTEST_APPLESS_MAIN(TestCliArguments)
#include "tst_cli_arguments.moc"
