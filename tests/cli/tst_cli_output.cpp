// quorvex-cli's output and port choice: the JSON that write --from takes back,
// the table, the summary and the worst exit code, the wait line, and which
// port a --port names. No application object, no port.
#include "cli_engine/cli_fields.h"
#include "cli_engine/device_fields.h"
#include "cli_engine/exit_codes.h"
#include "cli_engine/json_document.h"
#include "cli_engine/parameter_file.h"
#include "cli_engine/port_choice.h"
#include "cli_engine/port_result.h"
#include "cli/record_report.h"
#include "cli_engine/sha256.h"
#include "cli_engine/unit_status.h"
#include "cli/wait_status.h"
#include "link/port_registry.h"
#include "support/bytes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace quorvex;
using namespace quorvex::cli;

// Hands fixed results, record lines and port lists to the CLI's formatting and choosing functions
// and compares what they return, mostly as exact text. Qt Test runs the private slots in the order
// declared, and a slot whose name ends in _data fills the table for the slot of the same name,
// which then runs once per row. Most output tests start from readResult(), one successful read,
// and change only the fields they are about. The port choice tests go through PortRegistry, whose
// numbers outlive a single row, so they depend on the order in which listedPorts() registers its
// paths.
class TestCliOutput : public QObject {
    Q_OBJECT
private slots:
    void shouldPrintAReadAsJsonThatWriteTakesBack();
    void shouldPrintSeveralPortsAsAnArrayWithTheirErrors();
    void shouldPrintJsonInItsIndentedFormByteForByte();
    void shouldPrintAReadableTable();
    void shouldShowTheDevicesOwnFieldBesideAParsedValueThatDiffers();
    void shouldEscapeControlCharactersFromTheDeviceInTextOutput_data();
    void shouldEscapeControlCharactersFromTheDeviceInTextOutput();
    void shouldTakeTheDevicesOwnFieldsOutOfItsParameterReply_data();
    void shouldTakeTheDevicesOwnFieldsOutOfItsParameterReply();
    void shouldSumUpAndExitWithTheWorstCode();
    void shouldGiveEachStatusOneTokenOneMessageAndAPlaceInTheManual();
    void shouldDigestBytesAsSha256_data();
    void shouldDigestBytesAsSha256();
    void shouldReportRecordsOfEveryAgeAndNameTheLinesItCannotRead();
    void shouldSayWhichPortsWaitAndHowLong_data();
    void shouldSayWhichPortsWaitAndHowLong();
    void shouldChooseThePortThatPNames_data();
    void shouldChooseThePortThatPNames();
};

namespace {

// One port read with success. No status is set, so the tests that expect exit 0 and "1 done" also
// rely on a new PortResult counting as done.
PortResult readResult()
{
    PortResult r;
    r.port = "COM1";
    r.path = "/dev/pts/3";
    r.version = "V1.20\r\n";
    r.hasParameters = true;
    // The position is the field number: baud and parity of com1 to com4 take 0 to 7, timeout is 8
    // and interval is 9. Only the last value carries the CR LF, as the last field of a reply line
    // does, so each output has to strip it.
    r.parameters = {"9600", "none", "19200", "odd", "9600", "none", "230400", "even", "1000", "100\r\n"};
    return r;
}

// Test rows hold Qt types while the engine takes std::string. The texts become UTF-8 and keep
// their order, which the wait line's list of ports depends on.
std::vector<std::string> stdTextsOf(const QStringList &texts)
{
    std::vector<std::string> out;
    for (const QString &text : texts)
        out.push_back(text.toStdString());
    return out;
}

} // namespace

void TestCliOutput::shouldPrintAReadAsJsonThatWriteTakesBack()
{
    const QByteArray json = qbytes(resultsJson({readResult()}));
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // Always an array, also for one port; a success has its exit and a null error.
    QVERIFY(doc.isArray());
    QCOMPARE(doc.array().size(), 1);
    const QJsonObject object = doc.array().at(0).toObject();
    // keys() comes back sorted, so the expected list is alphabetical. Comparing the whole list
    // also proves that no "raw" key appears when a result has no device fields. The outer
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(object.keys(), (QStringList {"error", "exit", "parameters", "path", "port", "version"}));
    // The default of -1 makes a missing "exit" fail here; a default of 0 would pass it as a
    // success.
    QCOMPARE(object.value("exit").toInt(-1), 0);
    QVERIFY(object.value("error").isNull());
    QCOMPARE(object.value("port").toString(), QStringLiteral("COM1"));
    QCOMPARE(object.value("path").toString(), QStringLiteral("/dev/pts/3"));
    // The reply's line end is no part of a value.
    QCOMPARE(object.value("version").toString(), QStringLiteral("V1.20"));
    const QJsonObject parameters = object.value("parameters").toObject();
    QCOMPARE(parameters.keys().size(), 10);
    QCOMPARE(parameters.value("com4.baud").toString(), QStringLiteral("230400"));
    QCOMPARE(parameters.value("interval").toString(), QStringLiteral("100"));

    std::string error;
    const std::optional<std::vector<FieldSetting>> back = settingsFromJson(stdbytes(json), "read.json", error);
    // A failed check leaves the function, so the optional is not dereferenced below when the text
    // was refused, and the parser's own message is printed.
    QVERIFY2(back.has_value(), error.c_str());
    QCOMPARE(back->size(), size_t(10));
    // Values are matched by field number and not by position: the JSON puts "interval" before
    // "timeout", while the parameters hold them the other way round. The trim is for the CR LF on
    // field 9, which the JSON no longer has.
    for (const FieldSetting &s : *back)
        QCOMPARE(qbytes(s.value), qbytes(readResult().parameters[size_t(s.field)]).trimmed());
}

void TestCliOutput::shouldPrintSeveralPortsAsAnArrayWithTheirErrors()
{
    // A failure without parameters or a version. The result must leave out "parameters"
    // altogether, since an empty object would look like a read that found nothing.
    PortResult failed;
    failed.port = "COM2";
    failed.path = "/dev/pts/4";
    failed.status = UnitStatus::NoSettingsMode;
    failed.error = "the device did not answer";
    const QJsonDocument doc = QJsonDocument::fromJson(qbytes(resultsJson({readResult(), failed})));
    QVERIFY(doc.isArray());
    QCOMPARE(doc.array().size(), 2);
    QCOMPARE(doc.array().at(0).toObject().value("port").toString(), QStringLiteral("COM1"));
    QCOMPARE(doc.array().at(0).toObject().value("exit").toInt(-1), 0);
    const QJsonObject second = doc.array().at(1).toObject();
    // NoSettingsMode stands as exit code 4. The failed port keeps its own code and message and
    // leaves the exit 0 of the port before it untouched.
    QCOMPARE(second.value("exit").toInt(), 4);
    QCOMPARE(second.value("error").toString(), qtext(failed.error));
    QVERIFY(!second.contains("parameters"));
}

void TestCliOutput::shouldPrintJsonInItsIndentedFormByteForByte()
{
    // Four spaces a level, keys in order, the reply's line ends left out.
    QCOMPARE(qbytes(resultsJson({readResult()})), QByteArray("[\n"
                                                             "    {\n"
                                                             "        \"error\": null,\n"
                                                             "        \"exit\": 0,\n"
                                                             "        \"parameters\": {\n"
                                                             "            \"com1.baud\": \"9600\",\n"
                                                             "            \"com1.parity\": \"none\",\n"
                                                             "            \"com2.baud\": \"19200\",\n"
                                                             "            \"com2.parity\": \"odd\",\n"
                                                             "            \"com3.baud\": \"9600\",\n"
                                                             "            \"com3.parity\": \"none\",\n"
                                                             "            \"com4.baud\": \"230400\",\n"
                                                             "            \"com4.parity\": \"even\",\n"
                                                             "            \"interval\": \"100\",\n"
                                                             "            \"timeout\": \"1000\"\n"
                                                             "        },\n"
                                                             "        \"path\": \"/dev/pts/3\",\n"
                                                             "        \"port\": \"COM1\",\n"
                                                             "        \"version\": \"V1.20\"\n"
                                                             "    }\n"
                                                             "]\n"));
    // Escapes for quotes, backslashes and control characters; a GBK version as its UTF-8.
    PortResult failed;
    failed.port = "COM2";
    failed.path = "/dev/pts/4";
    failed.status = UnitStatus::NoSettingsMode;
    failed.error = "a \"quoted\"\tword\\\x01";
    // The version is held in the device's GBK bytes and is converted only on output, so copying it
    // straight into the JSON would give invalid UTF-8.
    failed.version = stdbytes(gbkOf(QString::fromUtf8("版本1.0\r\n")));
    QCOMPARE(qbytes(resultsJson({failed})), QByteArray("[\n"
                                                             "    {\n"
                                                             "        \"error\": \"a \\\"quoted\\\"\\tword\\\\\\u0001\",\n"
                                                             "        \"exit\": 4,\n"
                                                             "        \"path\": \"/dev/pts/4\",\n"
                                                             "        \"port\": \"COM2\",\n"
                                                             "        \"version\": \"版本1.0\"\n"
                                                             "    }\n"
                                                             "]\n"));
    // An empty list (ports --json with none present) still takes two lines.
    QCOMPARE(qbytes(indentedJson(nlohmann::json::array())), QByteArray("[\n]\n"));
}

void TestCliOutput::shouldPrintAReadableTable()
{
    const QStringList lines = qtext(resultTable(readResult())).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines[0], QStringLiteral("COM1 (/dev/pts/3)"));
    QCOMPARE(lines[1].simplified(), QStringLiteral("version V1.20"));
    QCOMPARE(lines[11].simplified(), QStringLiteral("interval 100"));
    // Values stand in one column.
    QCOMPARE(lines[2].indexOf("9600"), lines[11].indexOf("100"));
    // A port as the user wrote it (any bytes) heads its lines escaped.
    PortResult named = readResult();
    // Without the escape, the line break in the name would cut the heading in two and the first
    // section would end early.
    named.port = "bench\x1b[2J\r\n";
    QCOMPARE(qtext(resultTable(named)).section('\n', 0, 0), QStringLiteral("bench\\x1b[2J\\x0d\\x0a (/dev/pts/3)"));
}

void TestCliOutput::shouldShowTheDevicesOwnFieldBesideAParsedValueThatDiffers()
{
    // A device reporting com1.baud 12000 and timeout 20000 reads as 1200 and 10000.
    PortResult result = readResult();
    // The parameters hold the values as parsed and deviceFields the texts as sent. Fields 0 and 8
    // are made to differ, the other eight agree.
    result.parameters[0] = "1200";
    result.parameters[8] = "10000";
    result.hasDeviceFields = true;
    result.deviceFields = {"12000", "none", "19200", "odd", "9600", "none", "230400", "even", "20000", "100"};
    const QJsonObject object = QJsonDocument::fromJson(qbytes(resultsJson({result}))).array().at(0).toObject();
    QCOMPARE(object.value("parameters").toObject().value("timeout").toString(), QStringLiteral("10000"));
    // Only the two differing fields appear. Interval is "100" with a CR LF on one side and plain
    // "100" on the other and is not listed, so a line end does not count as a difference.
    QCOMPARE(object.value("raw").toObject(), (QJsonObject {{"com1.baud", "12000"}, {"timeout", "20000"}}));
    const QString table = qtext(resultTable(result));
    // The pattern leaves the column width open but ties the note to the end of the line. The
    // interval check below needs its line to end right after 100, which proves that an equal field
    // gets no note.
    QVERIFY2(table.contains(QRegularExpression("\\n  com1\\.baud +1200 \\(the device sent 12000\\)\\n")), qPrintable(table));
    QVERIFY2(table.contains(QRegularExpression("\\n  interval +100\\n")), qPrintable(table));
    // Fields that agree give no "raw" object.
    result.deviceFields = {"9600", "none", "19200", "odd", "9600", "none", "230400", "even", "1000", "100"};
    result.parameters = readResult().parameters;
    QVERIFY(!QJsonDocument::fromJson(qbytes(resultsJson({result}))).array().at(0).toObject().contains("raw"));
}

void TestCliOutput::shouldEscapeControlCharactersFromTheDeviceInTextOutput_data()
{
    QTest::addColumn<QByteArray>("version"); // GBK, as the device sent it
    QTest::addColumn<QString>("shown");
    QTest::newRow("a terminal title") << QByteArray("\x1b]0;owned\x07V1") << "\\x1b]0;owned\\x07V1";
    QTest::newRow("a screen clear") << QByteArray("\x1b[2JV1") << "\\x1b[2JV1";
    // A bare CR would send the cursor back and let V2 overwrite V1 on a terminal. Only the line
    // end after the text may be dropped, a CR within it must be shown.
    QTest::newRow("a carriage return inside") << QByteArray("V1\rV2") << "V1\\x0dV2";
    QTest::newRow("a delete") << QByteArray("V\x7f") << "V\\x7f";
    QTest::newRow("Chinese text stays") << gbkOf(QString::fromUtf8("版本1")) << QString::fromUtf8("版本1");
}

void TestCliOutput::shouldEscapeControlCharactersFromTheDeviceInTextOutput()
{
    QFETCH(QByteArray, version);
    QFETCH(QString, shown);
    PortResult result = readResult();
    // The line end is added here so that each row also proves it is removed and not escaped;
    // otherwise \x0d\x0a would follow the shown text.
    result.version = stdbytes(version) + "\r\n";
    const QStringList lines = qtext(resultTable(result)).split('\n');
    QCOMPARE(lines[1].simplified(), QStringLiteral("version ") + shown);
    // C2 9B is the UTF-8 form of the control character U+009B, which is shown by its code point as
    // one \x9b and not as two bytes. The literal is split because the letter b is a hex digit and
    // would otherwise become part of the escape.
    QCOMPARE(qtext(escapedControls("a\xc2\x9b" "b")), QStringLiteral("a\\x9bb"));
    // A user's text may be no UTF-8 at all: a lone byte shows as its value, the rest stays.
    QCOMPARE(qtext(escapedControls("a\x9b\xff" "\xe7\x89\x88" "\xe7\x89")), QString::fromUtf8("a\\x9b\\xff版\\xe7\\x89"));
}

void TestCliOutput::shouldTakeTheDevicesOwnFieldsOutOfItsParameterReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("fields"); // empty: none
    // 12000 and -5 must come through as sent, since these fields are the device's own text and not
    // the parsed values.
    QTest::newRow("a whole reply, line end left out")
        << QByteArray("+++@@@AAA=12000,none,9600,odd,9600,none,9600,even,20000,-5\r\n")
        << QStringList {"12000", "none", "9600", "odd", "9600", "none", "9600", "even", "20000", "-5"};
    // The comma in "x,y" must not add a field: counting starts after the prefix, wherever in the
    // reply it stands.
    QTest::newRow("bytes before the prefix")
        << QByteArray("x,y+++@@@AAA=9600,none,9600,none,9600,none,9600,none,1,2\r\n")
        << QStringList {"9600", "none", "9600", "none", "9600", "none", "9600", "none", "1", "2"};
    // A short reply gives no fields at all instead of nine, so callers can index all ten once they
    // have a value.
    QTest::newRow("nine fields") << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,1\r\n")
                                 << QStringList();
    QTest::newRow("no prefix") << QByteArray("9600,none,9600,none,9600,none,9600,none,1,2\r\n") << QStringList();
}

void TestCliOutput::shouldTakeTheDevicesOwnFieldsOutOfItsParameterReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, fields);
    const std::optional<DeviceFields> got = deviceFieldsOf(stdbytes(reply));
    QCOMPARE(got.has_value(), !fields.isEmpty());
    // Rows without fields end here, as there is nothing to dereference. The checks further down
    // therefore run only for the rows that give ten fields.
    if (!got)
        return;
    QStringList texts;
    for (const std::string &field : *got)
        texts << qtext(field);
    QCOMPARE(texts, fields);
    // Only the fields asked for change.
    const DeviceFields written = fieldsToWrite(*got, {{2, "19200"}, {8, "5"}});
    // Fields 2 (com2.baud) and 8 (timeout) take the new texts and the other eight keep the
    // device's own. In the first row field 0 stays "12000" and field 9 stays "-5", so changing one
    // setting does not rewrite a value the caller did not name.
    for (int field = 0; field < 10; ++field)
        QCOMPARE(qtext(written[size_t(field)]), field == 2 ? QStringLiteral("19200") : field == 8 ? QStringLiteral("5") : fields[field]);
    QVERIFY(isSetRefused("+++@@@AAA=set error\r\n"));
    QVERIFY(!isSetRefused("+++@@@AAA=set ok\r\n"));
}

void TestCliOutput::shouldGiveEachStatusOneTokenOneMessageAndAPlaceInTheManual()
{
    // The build has to define QUORVEX_CLI_MAN as a string literal with the path of the manual
    // page.
    QFile manual(QStringLiteral(QUORVEX_CLI_MAN));
    QVERIFY(manual.open(QIODevice::ReadOnly));
    const QByteArray page = manual.readAll();
    // The search is limited to the text between the two headings, so a token mentioned elsewhere
    // in the page does not count as listed.
    const QByteArray statuses = page.mid(page.indexOf(".SH STATUSES"), page.indexOf(".SH EXIT STATUS") - page.indexOf(".SH STATUSES"));
    QVERIFY(!statuses.isEmpty());
    QSet<QString> tokens, texts;
    for (const UnitStatusInfo &info : unitStatuses()) {
        const QString token = QString::fromLatin1(info.token);
        // Tokens are turned back into statuses by statusOfToken(), so two statuses with one token
        // could not be told apart when read.
        QVERIFY2(!tokens.contains(token), info.token);
        QVERIFY2(!texts.contains(QString::fromUtf8(info.text)), info.text);
        tokens << token;
        texts << QString::fromUtf8(info.text);
        UnitStatus back = UnitStatus::Done;
        QVERIFY(statusOfToken(info.token, back));
        QCOMPARE(int(back), int(info.status));
        // Listed in the manual as a man page writes it, with its exit status.
        const QByteArray listed = ".BR " + QByteArray(info.token).replace("-", "\\-") + " \" (";
        // A man page writes the hyphen as \-, so verify-failed is sought as .BR verify\-failed
        // followed by a space, a quote and a bracket. That ending keeps a token from matching a
        // longer one that starts with it.
        QVERIFY2(statuses.contains(listed), info.token);
        // The number must follow the bracket directly, as 5 does for verify-failed. Interrupted is
        // the one status whose number in the manual is given here as 130 and not taken from the
        // table.
        QVERIFY2(statuses.mid(statuses.indexOf(listed) + listed.size()).startsWith(QByteArray::number(
                     info.status == UnitStatus::Interrupted ? 130 : info.exitCode)),
                 info.token);
        // A result takes the table's exit code and its message, the detail in its place.
        PortResult result;
        // setStatus() fills the status and the error together. Done must leave the error empty,
        // and each other status must have a place for the detail, or the cause of a failure would
        // be lost.
        setStatus(result, info.status, "DETAIL");
        QCOMPARE(result.status, info.status);
        QCOMPARE(exitCodeOf(result), info.exitCode);
        QCOMPARE(result.error.empty(), info.exitCode == kExitDone);
        if (info.exitCode != kExitDone)
            QVERIFY2(QString::fromStdString(result.error).contains("DETAIL"), info.token);
    }
    UnitStatus none = UnitStatus::Done;
    QVERIFY(!statusOfToken("failed", none));
    // The two details join differently: the refused line follows a colon and a space, while the
    // NoParameters detail brings its own comma and follows the sentence directly. Text passed for
    // that status has to start with its own punctuation.
    QCOMPARE(statusMessage(UnitStatus::SetRefused, "+++@@@AAA=set error"),
             std::string("the device refused the set line: +++@@@AAA=set error"));
    QCOMPARE(statusMessage(UnitStatus::NoParameters, ", so no set line could be built"),
             std::string("the device did not report its ten parameters, so no set line could be built"));
}

void TestCliOutput::shouldDigestBytesAsSha256_data()
{
    QTest::addColumn<int>("size");
    // Around the padding's edges: the length fits the last block, or takes one more.
    for (const int size : {0, 1, 55, 56, 63, 64, 65, 119, 120, 1000, 100000})
        QTest::addRow("%d bytes", size) << size;
}

void TestCliOutput::shouldDigestBytesAsSha256()
{
    QFETCH(int, size);
    QByteArray bytes(size, '\0');
    // The factor is odd, so the byte values repeat only after 256 steps: 7, 138, 13 and so on.
    // Neighbouring 64-byte blocks differ, so a block skipped or hashed twice changes the digest.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) & 0xff);
    // Qt's own hash is the reference. toHex() writes small letters, so sha256Hex() has to do the
    // same.
    QCOMPARE(QByteArray::fromStdString(sha256Hex(std::string_view(bytes.constData(), size_t(size)))),
             QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void TestCliOutput::shouldReportRecordsOfEveryAgeAndNameTheLinesItCannotRead()
{
    // A line of today, one written before there was a "status" (its "error"
    // says it), a text in between, and half a line at the end (a power cut).
    const std::string today =
        R"({"time":"2027-01-02T09:15:00.000Z","port":"=bench","status":"verify-failed","exit":5,"written":true,)"
        R"("verified":false,"requested":{"timeout":"500"},"version":"V1,\"2\"","readBack":{"timeout":"1000"}})";
    const std::string older = R"({"time":"2027-01-02T08:59:59.999Z","port":"b2","exit":4,"error":"no-settings-mode"})";
    // The first file has a byte order mark and a CR LF, the second plain line feeds. Neither may
    // make a good line unreadable.
    const RecordLines lines = readRecordLines({{"a.jsonl", "\xEF\xBB\xBF" + today + "\r\n"},
                                               {"b.jsonl", older + "\nnot a record\n{\"port\":\"b2\",\"ti"}});
    // Lines are counted from 1 within their own file. A bad line in the middle does not stop the
    // reading, and the last one, without a line break, gets the extra note about the cut.
    QCOMPARE(lines.units.size(), size_t(2));
    QCOMPARE(lines.unreadable, (std::vector<std::string> {"b.jsonl:2: not a record line",
                                                          "b.jsonl:3: not a record line (cut at the file's end)"}));
    // The span is ordered by time and not by file: the earlier unit stands in the second file but
    // comes first here.
    const QString summary = QString::fromStdString(recordSummary(lines, 2));
    QVERIFY2(summary.startsWith("2 units in 2 records, 2027-01-02T08:59:59.999Z to 2027-01-02T09:15:00.000Z\n"
                                "2 lines not read"),
             qPrintable(summary));
    // Units are grouped by the start of their hour, so 08:59:59.999 counts under 08:00 and 09:15
    // under 09:00. The older line is counted under the token from its "error". Only today's line
    // says it was written, so timeout=500 is listed for one unit.
    for (const QString &expected : {QStringLiteral("\n  no-settings-mode  1\n  verify-failed     1\n"),
                                    QStringLiteral("\n  2027-01-02 08:00  1\n  2027-01-02 09:00  1\n"),
                                    QStringLiteral("values written:\n  1 unit: timeout=500\n")})
        QVERIFY2(summary.contains(expected), qPrintable(summary));

    const QByteArray csv = QByteArray::fromStdString(recordCsv(lines));
    const QList<QByteArray> rows = csv.mid(3).split('\n');
    QCOMPARE(rows.size(), 4); // the header, two units, and nothing after the last CR LF
    // A port that would start a formula stays a text; a version with a comma and a quote is quoted.
    QVERIFY2(rows[1].startsWith("2027-01-02T09:15:00.000Z,,'=bench,,verify-failed,5,,yes,no,"), rows[1].constData());
    // The version is V1,"2" once the JSON is decoded. CSV wraps it in quotes because of the comma
    // and doubles each quote inside.
    QVERIFY2(rows[1].contains(R"(,"V1,""2""",)"), rows[1].constData());
    // The older line says nothing about writing or verifying, so those columns stay blank; a "no"
    // would claim something the record does not say.
    QVERIFY2(rows[2].startsWith("2027-01-02T08:59:59.999Z,,b2,,no-settings-mode,4,,,,"), rows[2].constData());
}

void TestCliOutput::shouldSumUpAndExitWithTheWorstCode()
{
    PortResult held;
    held.port = "COM2";
    held.status = UnitStatus::PortBusy;
    PortResult differs;
    differs.port = "COM3";
    differs.status = UnitStatus::VerifyFailed;
    QCOMPARE(worstExitCode({readResult()}), 0);
    // The worst result stands in the middle on purpose: taking the last failure would give 3 and
    // not 5.
    QCOMPARE(worstExitCode({readResult(), differs, held}), 5);
    // Failures are named in the order of the results and not by their code. With none, as in the
    // next check, the failed part is left out entirely.
    QCOMPARE(qtext(summaryLine({readResult(), held, differs})),
             QStringLiteral("3 ports: 1 done, 2 failed (COM2: exit 3, COM3: exit 5)"));
    QCOMPARE(qtext(summaryLine({readResult(), readResult()})), QStringLiteral("2 ports: 2 done"));
}

void TestCliOutput::shouldSayWhichPortsWaitAndHowLong_data()
{
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<int>("msLeft");
    QTest::addColumn<QString>("line");
    // 6001 ms is shown as 7 s and exactly 1000 ms as 1 s, so the line does not reach 0 while time
    // is left. Below zero it stays at 0, as the -20 row shows.
    QTest::newRow("one port, whole seconds round up")
        << QStringList {"COM3"} << 6001 << "waiting for settings mode on COM3: 7 s left, power the device on now";
    QTest::newRow("two ports") << QStringList {"COM3", "COM4"} << 1000
                               << "waiting for settings mode on COM3, COM4: 1 s left, power the device on now";
    QTest::newRow("time up") << QStringList {"COM3"} << -20
                             << "waiting for settings mode on COM3: 0 s left, power the device on now";
    QTest::newRow("a name with a screen clear, as given") << QStringList {"bench\x1b[2J"} << 1000
                             << "waiting for settings mode on bench\\x1b[2J: 1 s left, power the device on now";
}

void TestCliOutput::shouldSayWhichPortsWaitAndHowLong()
{
    QFETCH(QStringList, ports);
    QFETCH(int, msLeft);
    QTEST(qtext(waitStatusLine(stdTextsOf(ports), msLeft)), "line");
}

namespace {
// Three listed ports as the registry holds them: a virtual port and the two
// ports of one dual USB adapter (one serial number, interfaces 1.0 and 1.1).
std::vector<ListedPort> listedPorts()
{
    // Numbers are handed out by path, and the description and adapter are then stored under that
    // number, so numberFor() has to come first. This runs again for each row, and a path must get
    // its earlier number back.
    const auto add = [](const std::string &path, const std::string &description, const AdapterIdentity &adapter) {
        const int number = PortRegistry::numberFor(PortIdentity {path, {}, 0, -1});
        PortRegistry::setDescription(number, description);
        PortRegistry::setAdapter(number, adapter);
        return ListedPort {"COM" + std::to_string(number), path, description, number};
    };
    // A braced list is evaluated from left to right, which makes these COM1, COM2 and COM3. The
    // two USB entries share the serial number A1 and the place 1-1.2 and differ in the interface
    // and the link, which is what the ambiguous rows need.
    return {add("/dev/pts/3", "bench-a", {}),
            add("/dev/ttyUSB0", "USB Serial", {"0403", "6010", "A1", "1-1.2", "1.0", "/dev/serial/by-id/usb-x"}),
            add("/dev/ttyUSB1", "USB Serial", {"0403", "6010", "A1", "1-1.2", "1.1", "/dev/serial/by-id/usb-y"})};
}
} // namespace

void TestCliOutput::shouldChooseThePortThatPNames_data()
{
    QTest::addColumn<QString>("given");
    // A listed port is shown by its COM name whatever it was called in the request; any other name
    // is shown as given.
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("path"); // empty: not found, or several match
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("ambiguous");
    QTest::newRow("a COM name") << "COM2" << "COM2" << "/dev/ttyUSB0" << true << false;
    QTest::newRow("a COM name in small letters") << "com1" << "COM1" << "/dev/pts/3" << true << false;
    QTest::newRow("a virtual port's name") << "bench-a" << "COM1" << "/dev/pts/3" << true << false;
    QTest::newRow("a listed device path") << "/dev/ttyUSB0" << "COM2" << "/dev/ttyUSB0" << true << false;
    // The link is matched against the text stored with the adapter, so no such link has to exist
    // on the machine running the test.
    QTest::newRow("a link to a listed device") << "/dev/serial/by-id/usb-x" << "COM2" << "/dev/ttyUSB0" << true
                                               << false;
    QTest::newRow("a device path the list lacks is taken as given") << "/dev/pts/7" << "/dev/pts/7" << "/dev/pts/7"
                                                                   << false << false;
    QTest::newRow("an absent device path fails at the open") << "/dev/ttyS9" << "/dev/ttyS9" << "/dev/ttyS9" << false
                                                             << false;
    QTest::newRow("a COM name not listed") << "COM9" << "COM9" << "" << false << false;
    QTest::newRow("a name not listed") << "bench-z" << "bench-z" << "" << false << false;
    // The interface after the colon narrows the place 1-1.2 to one port. Without it, as with the
    // shared serial number, two ports match and no path is chosen.
    QTest::newRow("one port of an adapter by its place") << "usb=1-1.2:1.1" << "COM3" << "/dev/ttyUSB1" << true
                                                         << false;
    QTest::newRow("a serial number on two ports") << "serial=A1" << "serial=A1" << "" << false << true;
    QTest::newRow("an adapter with two ports by its place") << "usb=1-1.2" << "usb=1-1.2" << "" << false << true;
    QTest::newRow("a serial number not listed") << "serial=B2" << "serial=B2" << "" << false << false;
}

void TestCliOutput::shouldChooseThePortThatPNames()
{
#ifdef _WIN32
    QSKIP("a COM number is the port's own name on Windows: device paths name no port there");
#endif
    const std::vector<ListedPort> listed = listedPorts();
    // If the registry had given other numbers, this stops the row with a clear cause before the
    // name checks fail one after another.
    QCOMPARE(listed.back().number, 3); // the names the rows expect
    QFETCH(QString, given);
    const PortChoice choice = choosePort(given.toStdString(), listed);
    QTEST(qtext(choice.shownName), "shownName");
    QTEST(qtext(choice.path), "path");
    QTEST(choice.listed, "listed");
    QTEST(choice.ambiguous, "ambiguous");
    // mid(3) drops the letters COM, so COM2 must come with number 2. A port that is not listed has
    // number 0.
    QCOMPARE(choice.number, choice.listed ? qtext(choice.shownName).mid(3).toInt() : 0);
    // Exactly one of error and path is empty. The absent /dev/ttyS9 has a path and no error,
    // because choosing a port does not test whether the device exists.
    QCOMPARE(choice.error.empty(), !choice.path.empty());
    if (choice.ambiguous) // the message names the ports that match
        QVERIFY2(qtext(choice.error).contains("COM2 (/dev/ttyUSB0), COM3 (/dev/ttyUSB1)"), choice.error.c_str());
    QCOMPARE(qtext(firstPort(listed).path), QStringLiteral("/dev/pts/3"));
    // With no ports to pick from, the result carries an error, so callers must check it before
    // they use the path.
    QVERIFY(!firstPort({}).error.empty());
}

// The class with Q_OBJECT is declared in this source file and not in a header, so its generated
// moc code has to be included at the end, after the declaration.
QTEST_APPLESS_MAIN(TestCliOutput)
#include "tst_cli_output.moc"
