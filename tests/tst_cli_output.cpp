// quorvex-cli's output and port choice: the JSON that write --from takes back,
// the table, the summary and the worst exit code, the wait line, and which
// port a --port names. No application object, no port.
#include "cli/cli_fields.h"
#include "cli/exit_codes.h"
#include "cli/parameter_file.h"
#include "cli/port_choice.h"
#include "cli/port_result.h"
#include "cli/wait_status.h"

#include <QJsonDocument>
#include <QTest>

using namespace quorvex;
using namespace quorvex::cli;

// The slots with a _data partner run once per row, and QTEST compares a result with the current
// row's column of that name. choosePort gets the port list and the path lookup as arguments, so no
// real port is needed.
class TestCliOutput : public QObject {
    Q_OBJECT
private slots:
    void shouldPrintAReadAsJsonThatWriteTakesBack();
    void shouldPrintSeveralPortsAsAnArrayWithTheirErrors();
    void shouldPrintAReadableTable();
    void shouldSumUpAndExitWithTheWorstCode();
    void shouldSayWhichPortsWaitAndHowLong_data();
    void shouldSayWhichPortsWaitAndHowLong();
    void shouldChooseThePortThatPNames_data();
    void shouldChooseThePortThatPNames();
};

namespace {

// Ten parameter values in field order, so index 6 is com4.baud and index 9 is interval. The
// version and the last value still carry the reply's line end, which lets the tests see that the
// output trims it.
PortResult readResult()
{
    PortResult r;
    r.port = QStringLiteral("COM1");
    r.path = QStringLiteral("/dev/pts/3");
    r.version = "V1.20\r\n";
    r.hasParameters = true;
    r.parameters = {"9600", "none", "19200", "odd", "9600", "none", "230400", "even", "1000", "100\r\n"};
    return r;
}

} // namespace

void TestCliOutput::shouldPrintAReadAsJsonThatWriteTakesBack()
{
    const QByteArray json = resultsJson({readResult()}, false);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // keys() comes back sorted, so the expected list is alphabetical. It also shows that a
    // successful read prints neither error nor exit.
    QCOMPARE(object.keys(), (QStringList {"parameters", "path", "port", "version"}));
    QCOMPARE(object.value("port").toString(), QStringLiteral("COM1"));
    QCOMPARE(object.value("path").toString(), QStringLiteral("/dev/pts/3"));
    // The reply's line end is no part of a value.
    QCOMPARE(object.value("version").toString(), QStringLiteral("V1.20"));
    const QJsonObject parameters = object.value("parameters").toObject();
    QCOMPARE(parameters.keys().size(), 10);
    QCOMPARE(parameters.value("com4.baud").toString(), QStringLiteral("230400"));
    QCOMPARE(parameters.value("interval").toString(), QStringLiteral("100"));

    QString error;
    const std::optional<QList<FieldSetting>> back = settingsFromJson(json, QStringLiteral("read.json"), error);
    QVERIFY2(back.has_value(), qPrintable(error));
    QCOMPARE(back->size(), 10);
    // The field doubles as the index into the parameters, so this finds a wrong order as well as a
    // wrong value. The original is trimmed because the JSON no longer has the line end.
    for (const FieldSetting &s : *back)
        QCOMPARE(s.value, readResult().parameters[size_t(s.field)].trimmed());
}

void TestCliOutput::shouldPrintSeveralPortsAsAnArrayWithTheirErrors()
{
    PortResult failed;
    failed.port = QStringLiteral("COM2");
    failed.path = QStringLiteral("/dev/pts/4");
    failed.exitCode = kExitNoSettingsMode;
    failed.error = QStringLiteral("the device did not answer");
    const QJsonDocument doc = QJsonDocument::fromJson(resultsJson({readResult(), failed}, true));
    QVERIFY(doc.isArray());
    QCOMPARE(doc.array().size(), 2);
    QCOMPARE(doc.array().at(0).toObject().value("port").toString(), QStringLiteral("COM1"));
    QVERIFY(!doc.array().at(0).toObject().contains("exit"));
    const QJsonObject second = doc.array().at(1).toObject();
    // The literal 4 pins the number that kExitNoSettingsMode stands for; changing the constant
    // alone would fail here.
    QCOMPARE(second.value("exit").toInt(), 4);
    QCOMPARE(second.value("error").toString(), failed.error);
    QVERIFY(!second.contains("parameters"));
    // One port named with --port once still prints an array when asked for several.
    QVERIFY(QJsonDocument::fromJson(resultsJson({readResult()}, true)).isArray());
}

void TestCliOutput::shouldPrintAReadableTable()
{
    const QStringList lines = resultTable(readResult()).split('\n', Qt::SkipEmptyParts);
    // One heading, one version line and ten parameters make 12, so the last parameter is at index
    // 11.
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines[0], QStringLiteral("COM1 (/dev/pts/3)"));
    QCOMPARE(lines[1].simplified(), QStringLiteral("version V1.20"));
    QCOMPARE(lines[11].simplified(), QStringLiteral("interval 100"));
    // Values stand in one column.
    QCOMPARE(lines[2].indexOf("9600"), lines[11].indexOf("100"));
}

void TestCliOutput::shouldSumUpAndExitWithTheWorstCode()
{
    PortResult held;
    held.port = QStringLiteral("COM2");
    held.exitCode = kExitPortNotOpened;
    PortResult differs;
    differs.port = QStringLiteral("COM3");
    differs.exitCode = kExitVerifyFailed;
    QCOMPARE(worstExitCode({readResult()}), 0);
    // The codes are 0, 5 and 3 and the highest wins. The 5 stands in the middle, so taking the
    // first or the last code would fail.
    QCOMPARE(worstExitCode({readResult(), differs, held}), 5);
    // Failures are listed in the order given, here COM2 before COM3; the part on failures is left
    // out when there are none.
    QCOMPARE(summaryLine({readResult(), held, differs}),
             QStringLiteral("3 ports: 1 done, 2 failed (COM2: exit 3, COM3: exit 5)"));
    QCOMPARE(summaryLine({readResult(), readResult()}), QStringLiteral("2 ports: 2 done"));
}

void TestCliOutput::shouldSayWhichPortsWaitAndHowLong_data()
{
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<int>("msLeft");
    QTest::addColumn<QString>("line");
    // 6001 ms is just over 6 s and shows as 7, while 1000 shows as 1. A time already past, such as
    // -20 ms, shows as 0 and not as a negative number.
    QTest::newRow("one port, whole seconds round up")
        << QStringList {"COM3"} << 6001 << "waiting for settings mode on COM3: 7 s left, power the device on now";
    QTest::newRow("two ports") << QStringList {"COM3", "COM4"} << 1000
                               << "waiting for settings mode on COM3, COM4: 1 s left, power the device on now";
    QTest::newRow("time up") << QStringList {"COM3"} << -20
                             << "waiting for settings mode on COM3: 0 s left, power the device on now";
}

void TestCliOutput::shouldSayWhichPortsWaitAndHowLong()
{
    QFETCH(QStringList, ports);
    QFETCH(int, msLeft);
    QTEST(waitStatusLine(ports, msLeft), "line");
}

namespace {
// Stands in for the file system: /dev/serial/by-id/usb-x names /dev/ttyUSB0.
QString tableCanonical(const QString &path)
{
    if (path == u"/dev/serial/by-id/usb-x" || path == u"/dev/ttyUSB0")
        return QStringLiteral("/dev/ttyUSB0");
    if (path == u"/dev/pts/7")
        return path;
    // An empty result means that the path does not exist. /dev/ttyS9 takes this way, and
    // choosePort still returns it as given with no error, so the failure comes when the port is
    // opened.
    return {};
}
} // namespace

void TestCliOutput::shouldChooseThePortThatPNames_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("path"); // empty: not found
    QTest::addColumn<bool>("listed");
    QTest::newRow("a COM name") << "COM2" << "COM2" << "/dev/ttyUSB0" << true;
    QTest::newRow("a COM name in small letters") << "com1" << "COM1" << "/dev/pts/3" << true;
    QTest::newRow("a virtual port's name") << "bench-a" << "COM1" << "/dev/pts/3" << true;
    QTest::newRow("a listed device path") << "/dev/ttyUSB0" << "COM2" << "/dev/ttyUSB0" << true;
    // The link resolves to /dev/ttyUSB0, which is COM2's path, so the listed name and path are
    // returned instead of the link.
    QTest::newRow("a link to a listed device") << "/dev/serial/by-id/usb-x" << "COM2" << "/dev/ttyUSB0" << true;
    QTest::newRow("a device path the list lacks is taken as given") << "/dev/pts/7" << "/dev/pts/7" << "/dev/pts/7"
                                                                   << false;
    QTest::newRow("an absent device path fails at the open") << "/dev/ttyS9" << "/dev/ttyS9" << "/dev/ttyS9" << false;
    // This is neither a listed name nor a device path, so the path stays empty and an error is
    // set.
    QTest::newRow("a COM name not listed") << "COM9" << "COM9" << "" << false;
    QTest::newRow("a name not listed") << "bench-z" << "bench-z" << "" << false;
}

void TestCliOutput::shouldChooseThePortThatPNames()
{
    const QList<ListedPort> listed = {{"COM1", "/dev/pts/3", "bench-a", 1}, {"COM2", "/dev/ttyUSB0", "USB Serial", 2}};
    QFETCH(QString, given);
    const PortChoice choice = choosePort(given, listed, tableCanonical);
    QTEST(choice.shownName, "shownName");
    QTEST(choice.path, "path");
    QTEST(choice.listed, "listed");
    // For a listed port the number is what follows "COM", so COM2 gives 2; an unlisted one has 0.
    QCOMPARE(choice.number, choice.listed ? int(choice.shownName.mid(3).toInt()) : 0);
    QCOMPARE(choice.error.isEmpty(), !choice.path.isEmpty());
    QCOMPARE(firstPort(listed).path, QStringLiteral("/dev/pts/3"));
    QVERIFY(!firstPort({}).error.isEmpty());
}

QTEST_APPLESS_MAIN(TestCliOutput)
#include "tst_cli_output.moc"
