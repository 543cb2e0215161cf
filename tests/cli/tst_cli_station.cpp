// quorvex-cli at a production line's end: signals during a run, the
// provisioning record, and the station that writes unit after unit. The
// program runs as a process against simulated devices behind real
// pseudo-terminals; the test signals it, kills it and power-cycles, unplugs
// and silences the devices.
#include "devsim/device_server.h"
#include "devsim/pty.h"
#include "support/bytes.h"
#include "support/cli_process.h"
#include "support/device_lines.h"
#include "support/received_lines.h"
#include "support/record_lines.h"
#include "support/test_printing.h"
#include "support/wait_for.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvex::devsim;
using namespace std::chrono_literals;

namespace {

std::unique_ptr<DeviceServer> startDevice(const std::string &name, DeviceOptions options)
{
    auto device = std::make_unique<DeviceServer>(ServerOptions {options, false});
    if (!device->start(name))
        qFatal("a simulated device did not start");
    return device;
}

DeviceOptions demo()
{
    DeviceOptions options;
    options.demo = true;
    return options;
}

DeviceOptions withFault(FaultKind kind)
{
    DeviceOptions options;
    options.fault.kind = kind;
    return options;
}

int countOf(const Lines &lines, const std::string &line) { return int(std::count(lines.begin(), lines.end(), line)); }

bool isSetLine(const std::string &line)
{
    return line.starts_with(kCommandPrefix) && std::count(line.begin(), line.end(), ',') == 9;
}

int setLinesOf(const DeviceServer &device)
{
    int count = 0;
    for (const std::string &line : linesOf(device))
        count += isSetLine(line) ? 1 : 0;
    return count;
}

// The lock file the program takes for a terminal, as serial programs name it.
QString lockFileOf(const std::string &terminal)
{
    return QStringLiteral("/var/lock/LCK..") + qtext(terminal).mid(5).replace('/', '_');
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

QJsonObject lineFor(const QList<QJsonObject> &lines, const QString &port)
{
    for (const QJsonObject &line : lines) {
        if (line.value("port").toString() == port)
            return line;
    }
    return {};
}

} // namespace

class TestCliStation : public QObject {
    Q_OBJECT
private slots:
    void shouldLeaveTheDeviceInWorkingModeWhenSignalledAtAnyStep_data();
    void shouldLeaveTheDeviceInWorkingModeWhenSignalledAtAnyStep();
    void shouldKeepEveryFinishedUnitWholeInTheLogAfterAKill();
    void shouldWriteEachPowerOnOnceAndCarryOnThroughAPulledAdapter();
    void shouldEndWithinASecondOfASignalAfterTheWorkingLine();
    void shouldGiveAUnitPoweredAgainQuicklyItsOwnLine();
    void shouldShowAPortNameWithControlCharactersEscaped();
    void shouldRefuseARecordItCannotWriteBeforeAnyPortIsOpened_data();
    void shouldRefuseARecordItCannotWriteBeforeAnyPortIsOpened();
    void shouldStopAtTheFirstLineThatDoesNotReachTheDisk_data();
    void shouldStopAtTheFirstLineThatDoesNotReachTheDisk();
    void shouldSyncEachLineOfTheRecordToTheDisk();
    void shouldSumUpTheRecordOfAStationRun();
    void shouldShowAStartLineAndALiveLinePerPortOnATerminal();
};

void TestCliStation::shouldLeaveTheDeviceInWorkingModeWhenSignalledAtAnyStep_data()
{
    // The line the device receives before the signal; empty: once the port is
    // open, in the pause before the first line (a program that is still
    // starting, slowly under a sanitizer, has no handler yet).
    QTest::addColumn<QStringList>("command"); // its arguments before the port and the record
    QTest::addColumn<std::string>("after");
    QTest::addColumn<int>("occurrence");     // which time that line comes
    QTest::addColumn<int>("delayMs");        // after it
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("name");

    const QStringList write = {"write", "--set", "timeout=500"};
    QTest::newRow("before the connect") << write << std::string() << 0 << 0 << SIGINT << 130 << "SIGINT";
    QTest::newRow("during the handshake") << write << std::string(kEnterSettingsLine) << 1 << 0 << SIGINT << 130 << "SIGINT";
    // The reply takes its silence (80 ms) to end; the 200 ms pause before the set line follows.
    QTest::newRow("during the set line's pause") << write << std::string(kQueryLine) << 1 << 180 << SIGINT << 130 << "SIGINT";
    QTest::newRow("during the read-back") << write << std::string(kQueryLine) << 2 << 0 << SIGINT << 130 << "SIGINT";
    QTest::newRow("terminated during the handshake") << write << std::string(kVersionLine) << 1 << 0 << SIGTERM << 143 << "SIGTERM";
    QTest::newRow("hung up during the read-back") << write << std::string(kQueryLine) << 2 << 0 << SIGHUP << 129 << "SIGHUP";
    // A free line the device leaves unanswered: the signal comes while its reply is awaited.
    QTest::newRow("send, while its reply is awaited")
        << QStringList {"send", "--reply-ms", "20000", "hello"} << std::string("hello\r\n") << 1 << 100 << SIGINT << 130
        << "SIGINT";
}

void TestCliStation::shouldLeaveTheDeviceInWorkingModeWhenSignalledAtAnyStep()
{
    QFETCH(QStringList, command);
    QFETCH(std::string, after);
    QFETCH(int, occurrence);
    QFETCH(int, delayMs);
    QFETCH(int, signalNumber);
    QFETCH(int, exitCode);
    QFETCH(QString, name);

    auto device = startDevice("unit-1", demo());
    QTemporaryDir folder;
    const QString log = folder.filePath("units.jsonl");
    QObject owner;
    const auto startedAt = std::chrono::steady_clock::now();
    const bool send = command.first() == "send";
    QStringList args = QStringList {command.first(), "--port", "unit-1"} + command.mid(1);
    if (!send)
        args << "--log" << log; // a send keeps no record
    QProcess *cli = startCli(args, &owner);
    QVERIFY(cli->waitForStarted(10000));
    if (after.empty())
        QVERIFY(waitFor([&] { return QFile::exists(lockFileOf(device->terminalPath())); }, 20000));
    else
        QVERIFY(waitFor([&] { return countOf(linesOf(*device), after) >= occurrence; }, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    const std::size_t linesBefore = linesOf(*device).size();
    QCOMPARE(::kill(pid_t(cli->processId()), signalNumber), 0);
    const CliRun run = finishCli(cli, startedAt, 30000);

    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.errText().contains("stopped by " + name), qPrintable(run.errText()));
    QVERIFY2(run.errText().contains("working line"), qPrintable(run.errText()));
    QCOMPARE(device->mode(), DeviceMode::NormalWork);
    const Lines lines = linesOf(*device);
    // The session stops where it is: at most the line already on its way, then
    // the working line, once.
    if (!after.empty()) {
        QCOMPARE(lines.back(), std::string(kWorkingLine));
        QVERIFY2(lines.size() - linesBefore <= 2, qPrintable(QString::number(lines.size() - linesBefore)));
        QCOMPARE(countOf(Lines(lines.begin() + std::ptrdiff_t(linesBefore), lines.end()), kWorkingLine), 1);
    }
    QVERIFY(!QFile::exists(lockFileOf(device->terminalPath())));
    if (send)
        return;
    bool whole = false;
    const QList<QJsonObject> record = logLines(log, whole);
    QVERIFY(whole);
    QCOMPARE(record.size(), 1);
    QCOMPARE(record.first().value("error").toString(), QStringLiteral("interrupted"));
    QCOMPARE(record.first().value("exit").toInt(), exitCode);
}

void TestCliStation::shouldKeepEveryFinishedUnitWholeInTheLogAfterAKill()
{
    // Three that finish at once and one that keeps the run waiting for its power-on.
    std::vector<std::unique_ptr<DeviceServer>> fast;
    for (int i = 1; i <= 3; ++i)
        fast.push_back(startDevice("unit-" + std::to_string(i), demo()));
    auto waiting = startDevice("unit-4", withFault(FaultKind::Silent));
    QTemporaryDir folder;
    const QString log = folder.filePath("units.jsonl");
    QFile earlier(log);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("{\"earlier\":true}\n"); // a record is appended to, never rewritten
    earlier.close();

    QObject owner;
    const auto startedAt = std::chrono::steady_clock::now();
    QProcess *cli = startCli({"write", "--port", "unit-1", "--port", "unit-2", "--port", "unit-3", "--port", "unit-4",
                              "--wait", "60", "--set", "com2.baud=19200", "--log", log},
                             &owner);
    QVERIFY(cli->waitForStarted(10000));
    bool whole = false;
    QVERIFY(waitFor([&] { return logLines(log, whole).size() == 4; }, 30000));
    ::kill(pid_t(cli->processId()), SIGKILL);
    finishCli(cli, startedAt, 10000);

    const QList<QJsonObject> record = logLines(log, whole);
    QVERIFY(whole);
    QCOMPARE(record.size(), 4);
    QVERIFY(record.first().value("earlier").toBool());
    const QRegularExpression utcMs(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)");
    for (int i = 1; i <= 3; ++i) {
        const QString port = QStringLiteral("unit-%1").arg(i);
        const QJsonObject line = lineFor(record, port);
        QVERIFY2(!line.isEmpty(), qPrintable(port));
        QVERIFY(utcMs.match(line.value("time").toString()).hasMatch());
        QCOMPARE(line.value("path").toString(), qtext(fast[size_t(i - 1)]->terminalPath()));
        QCOMPARE(line.value("exit").toInt(-1), 0);
        QVERIFY(line.value("error").isNull());
        QVERIFY(line.value("adapter").isObject());
        QVERIFY(!line.value("version").toString().isEmpty());
        QCOMPARE(line.value("before").toObject().value("com2.baud").toString(), QStringLiteral("9600"));
        QCOMPARE(line.value("requested").toObject(), QJsonObject({{"com2.baud", "19200"}}));
        QCOMPARE(line.value("readBack").toObject().value("com2.baud").toString(), QStringLiteral("19200"));
        QCOMPARE(line.value("readBack").toObject().value("timeout"), line.value("before").toObject().value("timeout"));
    }
    QVERIFY(lineFor(record, "unit-4").isEmpty());
}

void TestCliStation::shouldWriteEachPowerOnOnceAndCarryOnThroughAPulledAdapter()
{
    auto cycled = startDevice("cycled", DeviceOptions {}); // the real 5 s window, power-cycled by the test
    // Always open: left on, each look finds it in settings mode, as a unit
    // powered again at once, and it must not be written again.
    auto held = startDevice("held", demo());
    auto pulled = startDevice("pulled", demo());
    auto refusing = startDevice("refusing", withFault(FaultKind::Refuse));
    auto silent = startDevice("silent", withFault(FaultKind::Silent));
    QTemporaryDir folder;
    const QString log = folder.filePath("station.jsonl");

    QObject owner;
    const auto startedAt = std::chrono::steady_clock::now();
    QProcess *cli = startCli({"station", "--port", "cycled", "--port", "held", "--port", "pulled", "--port", "refusing",
                              "--port", "silent", "--set", "timeout=500", "--log", log},
                             &owner);
    QVERIFY(cli->waitForStarted(10000));
    QVERIFY(waitFor([&] { return setLinesOf(*cycled) == 1 && setLinesOf(*held) == 1 && setLinesOf(*pulled) == 1; }, 30000));

    // Left on: looked at again and again, each look a line of its own, written no more.
    std::this_thread::sleep_for(4s);
    QCOMPARE(setLinesOf(*cycled), 1);
    QCOMPARE(setLinesOf(*held), 1);
    QCOMPARE(setLinesOf(*pulled), 1);

    cycled->powerCycle();
    // Off (no answer) until a look's first line has gone unanswered, so the
    // station has seen the unit go however slow this machine is, then on again.
    held->setFault(Fault {FaultKind::Silent, 0});
    const int looksWhileOn = countOf(linesOf(*held), kEnterSettingsLine);
    // Pulled in the middle of a look, once the device has answered it.
    const int queries = countOf(linesOf(*pulled), kQueryLine);
    QVERIFY(waitFor([&] { return countOf(linesOf(*pulled), kQueryLine) > queries; }, 30000));
    pulled->unplug();
    std::this_thread::sleep_for(3s);
    QVERIFY(waitFor([&] { return countOf(linesOf(*held), kEnterSettingsLine) > looksWhileOn; }, 30000));
    held->setFault(Fault {});
    held->powerCycle();
    pulled->stop();
    QVERIFY(pulled->start("pulled")); // plugged in again: found again by its name, a new power-on
    QVERIFY2(waitFor([&] { return setLinesOf(*cycled) == 2 && setLinesOf(*held) == 2 && setLinesOf(*pulled) == 2; }, 30000),
             qPrintable(QStringLiteral("set lines: cycled %1, held %2, pulled %3")
                            .arg(setLinesOf(*cycled))
                            .arg(setLinesOf(*held))
                            .arg(setLinesOf(*pulled))));
    const auto written = [&log] {
        bool whole = false;
        QList<QJsonObject> lines = logLines(log, whole);
        lines.removeIf([](const QJsonObject &line) { return line.value("status").toString() != "done"; });
        return lines;
    };
    QVERIFY(waitFor([&] { return written().size() == 6; }, 30000));

    QCOMPARE(::kill(pid_t(cli->processId()), SIGINT), 0);
    const CliRun run = finishCli(cli, startedAt, 30000);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 130);
    QCOMPARE(setLinesOf(*refusing), 0);
    QCOMPARE(setLinesOf(*silent), 0);
    for (DeviceServer *device : {cycled.get(), held.get(), pulled.get(), refusing.get(), silent.get()})
        QCOMPARE(device->mode(), DeviceMode::NormalWork);

    bool whole = false;
    const QList<QJsonObject> record = logLines(log, whole);
    QVERIFY(whole);
    QCOMPARE(written().size(), 6);
    int alreadySet = 0;
    int failed = 0;
    for (const QJsonObject &line : record) {
        const QString status = line.value("status").toString();
        alreadySet += status == "already-set" ? 1 : 0;
        if (line.value("exit").toInt(-1) != 0) {
            // Only the unit pulled in the middle of a look may have been
            // taken away before its look was over.
            QCOMPARE(line.value("port").toString(), QStringLiteral("pulled"));
            QCOMPARE(line.value("exit").toInt(-1), 3);
            ++failed;
            continue;
        }
        QVERIFY2(status == "done" || status == "already-set", qPrintable(status));
        QCOMPARE(line.value("readBack").toObject().value("timeout").toString(), QStringLiteral("500"));
    }
    QVERIFY(failed <= 1);
    // Two units left on for 4 s and more, each looked at a second after its line.
    QVERIFY2(alreadySet >= 2, qPrintable(QString::number(alreadySet)));
    const QStringList out = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    const QStringList units = out.filter(QRegularExpression(R"(^unit \d+ on \S+: )"));
    QCOMPARE(units.size(), record.size());
    QCOMPARE(units.filter(QRegularExpression(R"(^unit \d+ on \S+: ok in \d+\.\d s; )")).size(), 6);
    QCOMPARE(units.filter(QRegularExpression(R"(^unit \d+ on (held|pulled): already set, nothing written in )")).size(),
             alreadySet);
    const QString totals = QStringLiteral("6 ok, %1 failed, %2 already set").arg(failed).arg(alreadySet);
    QVERIFY2(units.last().endsWith(totals), qPrintable(units.last()));
    // Not on a terminal: a heartbeat every 10 s.
    if (run.elapsedMs > 11000)
        QVERIFY2(!out.filter(QRegularExpression("^station: ")).isEmpty(), run.out.constData());
    QVERIFY2(run.errText().contains(QStringLiteral("station: %1 units, ").arg(record.size()) + totals),
             qPrintable(run.errText()));
    QVERIFY2(run.errText().contains("stopped by SIGINT"), qPrintable(run.errText()));
}

void TestCliStation::shouldEndWithinASecondOfASignalAfterTheWorkingLine()
{
    // One unit in settings mode, and one that keeps its line waiting for an
    // answer that never comes: the working line goes to both, and the wait
    // for the silent one's reply does not hold the run up for 2 s.
    auto unit = startDevice("unit", demo());
    auto quiet = startDevice("quiet", withFault(FaultKind::Silent));
    QTemporaryDir folder;
    QObject owner;
    QProcess *cli = startCli({"station", "--port", "unit", "--port", "quiet", "--set", "timeout=500", "--log",
                              folder.filePath("station.jsonl")},
                             &owner);
    QVERIFY(cli->waitForStarted(10000));
    QVERIFY(waitFor([&] { return countOf(linesOf(*unit), kQueryLine) > 0 && countOf(linesOf(*quiet), kEnterSettingsLine) > 0; },
                    30000));
    const auto signalledAt = std::chrono::steady_clock::now();
    QCOMPARE(::kill(pid_t(cli->processId()), SIGINT), 0);
    const CliRun run = finishCli(cli, signalledAt, 30000);

    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 130);
    for (DeviceServer *device : {unit.get(), quiet.get()}) {
        const std::vector<ReceivedLine> lines = device->receivedLines();
        QCOMPARE(lines.back().line, std::string(kWorkingLine));
        // After the signal, and after the pause before every line.
        QVERIFY(lines.back().at - signalledAt >= 190ms);
    }
    QCOMPARE(unit->mode(), DeviceMode::NormalWork);
    // About half a second here; a loaded machine or a sanitizer's build takes longer.
    QVERIFY2(run.elapsedMs < 1800, qPrintable(QString::number(run.elapsedMs)));
}

void TestCliStation::shouldShowAPortNameWithControlCharactersEscaped()
{
    // A name that would clear the screen and ring the bell if printed raw.
    const std::string name = "evil\x1b[2J\x07";
    auto unit = startDevice(name, demo());
    QTemporaryDir folder;
    const QString log = folder.filePath("station.jsonl");
    QObject owner;
    const auto startedAt = std::chrono::steady_clock::now();
    QProcess *cli = startCli({"station", "--port", qtext(name), "--set", "timeout=500", "--log", log}, &owner);
    bool whole = false;
    QVERIFY(waitFor([&] { return logLines(log, whole).size() >= 1; }, 30000));
    QCOMPARE(::kill(pid_t(cli->processId()), SIGINT), 0);
    const CliRun run = finishCli(cli, startedAt, 30000);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 130);
    for (const char control : {'\x1b', '\x07'}) {
        QVERIFY2(!run.out.contains(control), run.out.constData());
        QVERIFY2(!run.err.contains(control), run.err.constData());
    }
    QVERIFY2(run.out.contains("unit 1 on evil\\x1b[2J\\x07: ok in "), run.out.constData());
}

void TestCliStation::shouldGiveAUnitPoweredAgainQuicklyItsOwnLine()
{
    auto unit = startDevice("line", DeviceOptions {}); // the real 5 s window
    QTemporaryDir folder;
    const QString log = folder.filePath("station.jsonl");
    QObject owner;
    const auto startedAt = std::chrono::steady_clock::now();
    QProcess *cli = startCli({"station", "--port", "line", "--set", "timeout=500", "--log", log}, &owner);
    QVERIFY(cli->waitForStarted(10000));
    bool whole = false;
    // Powered off and on 0.2 s after the unit's working line, before the
    // station has seen it go.
    const auto powerAgainAfterItsLine = [&](int lines) {
        if (!waitFor([&] { return logLines(log, whole).size() == lines && linesOf(*unit).back() == kWorkingLine; }, 30000))
            return false;
        std::this_thread::sleep_for(200ms);
        unit->powerCycle();
        return true;
    };
    QVERIFY(powerAgainAfterItsLine(1));
    QCOMPARE(setLinesOf(*unit), 1);
    // The same values on it: its line says so, and nothing is written.
    QVERIFY(powerAgainAfterItsLine(2));
    QCOMPARE(setLinesOf(*unit), 1);
    // The next unit put on as quickly, with other values: written.
    QVERIFY(unit->setParameters(defaultParameters()));
    QVERIFY(waitFor([&] { return logLines(log, whole).size() == 3; }, 30000));
    QCOMPARE(setLinesOf(*unit), 2);

    QCOMPARE(::kill(pid_t(cli->processId()), SIGINT), 0);
    const CliRun run = finishCli(cli, startedAt, 30000);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 130);
    const QList<QJsonObject> record = logLines(log, whole);
    QVERIFY(whole);
    QCOMPARE(record.size(), 3);
    QCOMPARE(record[0].value("before").toObject().value("timeout").toString(), QStringLiteral("1000"));
    QCOMPARE(record[1].value("before").toObject().value("timeout").toString(), QStringLiteral("500"));
    QCOMPARE(record[2].value("before").toObject().value("timeout").toString(), QStringLiteral("1000"));
    QCOMPARE(record[0].value("status").toString(), QStringLiteral("done"));
    QCOMPARE(record[1].value("status").toString(), QStringLiteral("already-set"));
    QCOMPARE(record[2].value("status").toString(), QStringLiteral("done"));
    for (const QJsonObject &line : record) {
        QCOMPARE(line.value("exit").toInt(-1), 0);
        QCOMPARE(line.value("readBack").toObject().value("timeout").toString(), QStringLiteral("500"));
    }
    const QStringList units = QString::fromUtf8(run.out).split('\n').filter(QRegularExpression("^unit "));
    QCOMPARE(units.size(), 3);
    QVERIFY2(units[0].startsWith("unit 1 on line: ok in "), qPrintable(units[0]));
    QVERIFY2(units[1].startsWith("unit 2 on line: already set, nothing written in "), qPrintable(units[1]));
    QVERIFY2(units[2].endsWith("; 2 ok, 0 failed, 1 already set"), qPrintable(units[2]));
}

void TestCliStation::shouldRefuseARecordItCannotWriteBeforeAnyPortIsOpened_data()
{
    // How the test lays out the record's path in a folder of its own:
    // "full" /dev/full, "read-only" a file of mode 0444, "folder" a folder,
    // "fifo" a FIFO, "their link" another user's link in a sticky folder that
    // anyone may write to (to a file of a third user), "their folder link"
    // such a link on the way to the record, "their file" another user's file
    // in such a folder.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("says"); // a pattern
    QTest::newRow("a full disk, read") << "full" << "read" << "is refused: it is not a regular file";
    QTest::newRow("a full disk, station") << "full" << "station" << "is refused: it is not a regular file";
    // Root may open it; it is refused all the same.
    QTest::newRow("a read-only file, write") << "read-only" << "write" << "read-only \\(mode 0444\\)|Permission denied";
    QTest::newRow("a read-only file, station") << "read-only" << "station" << "read-only \\(mode 0444\\)|Permission denied";
    QTest::newRow("a folder") << "folder" << "station" << "Is a directory";
    QTest::newRow("a FIFO without a reader") << "fifo" << "read" << "No such device or address|not a regular file";
    QTest::newRow("another user's link, read") << "their link" << "read" << "link is another user's link";
    QTest::newRow("another user's link, station") << "their link" << "station" << "link is another user's link";
    QTest::newRow("another user's link on the way") << "their folder link" << "write" << "to-etc is another user's link";
    QTest::newRow("another user's file") << "their file" << "station" << "is another user's file";
}

void TestCliStation::shouldRefuseARecordItCannotWriteBeforeAnyPortIsOpened()
{
    QFETCH(QString, layout);
    QFETCH(QString, command);
    QFETCH(QString, says);
    const bool root = ::geteuid() == 0;
    if (layout.startsWith("their") && !root)
        QSKIP("needs root, to give a link and a file to other users");
    auto device = startDevice("unit-1", demo());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray secret = "a third user's file\n";
    // A third user's private file, and a folder like /etc/cron.d, both outside the shared folder.
    const QString victim = folder.filePath("victim");
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(secret) == secret.size());
    file.close();
    const QString etc = folder.filePath("etc");
    QVERIFY(QDir(folder.path()).mkdir("etc"));
    const QString shared = folder.filePath("shared");
    QVERIFY(QDir(folder.path()).mkdir("shared"));
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const uid_t other = 4321, third = 4322;

    QString log = shared + "/units.jsonl";
    if (layout == "full") {
        log = "/dev/full";
    } else if (layout == "read-only") {
        QFile ro(log);
        QVERIFY(ro.open(QIODevice::WriteOnly));
        ro.close();
        QCOMPARE(::chmod(QFile::encodeName(log).constData(), 0444), 0);
    } else if (layout == "folder") {
        log = etc;
    } else if (layout == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(log).constData(), 0644), 0);
    } else if (layout == "their link") {
        log = shared + "/link";
        QCOMPARE(::chown(QFile::encodeName(victim).constData(), third, third), 0);
        QCOMPARE(::chmod(QFile::encodeName(victim).constData(), 0600), 0);
        QVERIFY(QFile::link(victim, log));
        QCOMPARE(::lchown(QFile::encodeName(log).constData(), other, other), 0);
    } else if (layout == "their folder link") {
        QVERIFY(QFile::link(etc, shared + "/to-etc"));
        QCOMPARE(::lchown(QFile::encodeName(shared + "/to-etc").constData(), other, other), 0);
        log = shared + "/to-etc/new-job";
    } else if (layout == "their file") {
        QFile theirs(log);
        QVERIFY(theirs.open(QIODevice::WriteOnly));
        theirs.close();
        QCOMPARE(::chown(QFile::encodeName(log).constData(), other, other), 0);
    }
    QStringList args {command, "--port", "unit-1", "--log", log};
    if (command != "read")
        args << "--set" << "timeout=500";
    QObject owner;
    const CliRun run = finishCli(startCli(args, &owner), std::chrono::steady_clock::now(), 30000);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 7);
    QVERIFY2(run.errText().contains(QRegularExpression(says)), qPrintable(run.errText()));
    QVERIFY2(run.errText().contains("(exit 7, no port opened)"), qPrintable(run.errText()));
    QVERIFY(device->receivedBytes().empty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), secret);
    QVERIFY(QDir(etc).isEmpty());
}

void TestCliStation::shouldStopAtTheFirstLineThatDoesNotReachTheDisk_data()
{
    QTest::addColumn<bool>("syncFails"); // else the disk fills
    // The record takes the first unit's line and no more: a file size limit
    // that the second line passes (the write takes only part of it), or a
    // disk whose syncs fail after the check at the start and that first line.
    QTest::newRow("the disk fills") << false;
    QTest::newRow("the sync fails") << true;
}

void TestCliStation::shouldStopAtTheFirstLineThatDoesNotReachTheDisk()
{
    QFETCH(bool, syncFails);
    auto first = startDevice("unit-1", demo());
    auto second = startDevice("unit-2", demo());
    // Still at work when the record fails: it is stopped and sent the working line.
    DeviceOptions slowOptions = demo();
    slowOptions.fault = Fault {FaultKind::Slow, 1500};
    auto slow = startDevice("unit-3", slowOptions);
    QTemporaryDir folder;
    const QString log = folder.filePath("units.jsonl");
    CliSetup setup;
    if (syncFails) {
        setup.environment.insert("LD_PRELOAD", QStringLiteral(QUORVEX_SYNC_COUNTER));
        setup.environment.insert("QUORVEX_SYNC_FAIL_AFTER", "2");
        setup.environment.insert("ASAN_OPTIONS", setup.environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    } else {
        // A line is some 900 bytes: the first fits, the second does not.
        setup.inChild = [] {
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit {1400, 1400};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        };
    }
    QObject owner;
    const auto startedAt = std::chrono::steady_clock::now();
    QProcess *cli = startCli({"station", "--port", "unit-1", "--port", "unit-2", "--port", "unit-3", "--set",
                              "timeout=500", "--log", log},
                             &owner, setup);
    const CliRun run = finishCli(cli, startedAt, 60000);
    QVERIFY2(run.finished, "the station did not stop");
    QVERIFY2(run.exitCode == 7, qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.errText())));
    bool whole = false;
    const QList<QJsonObject> record = logLines(log, whole);
    QVERIFY2(whole, "a part of a line was left in the record");
    QVERIFY2(record.size() == 1, qPrintable(run.errText()));
    QCOMPARE(record.first().value("status").toString(), QStringLiteral("done"));
    // The unit without its line is on stderr, whole.
    const QRegularExpression lost(R"(could not be written \((.*)\); the unit's line, which it lacks: (\{.*\})\n)");
    const QRegularExpressionMatch match = lost.match(run.errText());
    QVERIFY2(match.hasMatch(), qPrintable(run.errText()));
    const QJsonObject lostLine = QJsonDocument::fromJson(match.captured(2).toUtf8()).object();
    QVERIFY(lostLine.value("port").toString().startsWith("unit-"));
    QVERIFY(lostLine.value("port") != record.first().value("port"));
    QVERIFY2(run.errText().contains("stopped by a failed write to the record: every device in settings mode was "
                                    "sent the working line (exit 7)"),
             qPrintable(run.errText()));
    // The slow unit was stopped where it was, not written afterwards.
    QVERIFY(run.elapsedMs < 20000);
    for (DeviceServer *device : {first.get(), second.get(), slow.get()}) {
        QCOMPARE(device->mode(), DeviceMode::NormalWork);
        QCOMPARE(linesOf(*device).back(), std::string(kWorkingLine));
    }
    QCOMPARE(setLinesOf(*slow), 0);
}

void TestCliStation::shouldSyncEachLineOfTheRecordToTheDisk()
{
    std::vector<std::unique_ptr<DeviceServer>> devices;
    for (int i = 1; i <= 3; ++i)
        devices.push_back(startDevice("unit-" + std::to_string(i), demo()));
    QTemporaryDir folder;
    const QString log = folder.filePath("units.jsonl");
    const QString syncs = folder.filePath("syncs.txt");
    CliSetup setup;
    setup.environment.insert("LD_PRELOAD", QStringLiteral(QUORVEX_SYNC_COUNTER));
    setup.environment.insert("QUORVEX_SYNC_LOG", syncs);
    setup.environment.insert("ASAN_OPTIONS", setup.environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    QObject owner;
    const CliRun run = finishCli(startCli({"write", "--port", "unit-1", "--port", "unit-2", "--port", "unit-3",
                                           "--set", "timeout=500", "--log", log},
                                          &owner, setup),
                                 std::chrono::steady_clock::now());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    // Created for all to read, as the umask allows.
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(log).constData(), &info), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QCOMPARE(info.st_mode & 07777, 0644 & ~mask);
    // Without --station, the host's name.
    bool whole = false;
    QCOMPARE(lineFor(logLines(log, whole), "unit-1").value("station").toString(), QSysInfo::machineHostName());
    QFile record(log);
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QByteArray bytes = record.readAll();
    // Where each line ends: the file synced at exactly that size, so each line
    // was on the disk before the next one was written.
    QList<qint64> lineEnds;
    for (qsizetype at = bytes.indexOf('\n'); at >= 0; at = bytes.indexOf('\n', at + 1))
        lineEnds << at + 1;
    QCOMPARE(lineEnds.size(), 3);
    QFile syncFile(syncs);
    QVERIFY2(syncFile.open(QIODevice::ReadOnly), "no sync was seen");
    QList<qint64> syncedAt;
    const QString canonical = QFileInfo(log).canonicalFilePath();
    for (const QByteArray &line : syncFile.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() >= 3 && QString::fromUtf8(line.mid(parts[0].size() + parts[1].size() + 2)) == canonical)
            syncedAt << parts[1].toLongLong();
    }
    for (const qint64 end : lineEnds)
        QVERIFY2(syncedAt.contains(end), qPrintable(QStringLiteral("no sync at %1 bytes; syncs at: %2").arg(end).arg(
                                             [&] { QStringList l; for (qint64 a : syncedAt) l << QString::number(a); return l.join(' '); }())));
}

void TestCliStation::shouldSumUpTheRecordOfAStationRun()
{
    auto first = startDevice("bench-1", demo());
    auto second = startDevice("bench-2", demo());
    // Takes the set line and keeps its old values: its read-back differs.
    auto stubborn = startDevice("bench-3", demo());
    stubborn->setOverride([](const std::string &line) -> std::optional<Reply> {
        if (isSetLine(line))
            return Reply {{"+++@@@AAA=set ok\r\n", 0ms}};
        return std::nullopt;
    });
    QTemporaryDir folder;
    const QString log = folder.filePath("station.jsonl");
    const QByteArray parameters = R"({"com2.baud": 19200})";
    QFile from(folder.filePath("unit.json"));
    QVERIFY(from.open(QIODevice::WriteOnly) && from.write(parameters) == parameters.size());
    from.close();

    QObject owner;
    const auto startedAt = std::chrono::steady_clock::now();
    QProcess *cli = startCli({"station", "--port", "bench-1", "--port", "bench-2", "--port", "bench-3", "--from",
                              from.fileName(), "--set", "timeout=500", "--station", "line 7", "--log", log},
                             &owner);
    bool whole = false;
    QVERIFY(waitFor([&] { return logLines(log, whole).size() == 3; }, 30000));
    QCOMPARE(::kill(pid_t(cli->processId()), SIGINT), 0);
    const CliRun station = finishCli(cli, startedAt, 30000);
    QCOMPARE(station.exitCode, 130);

    const QList<QJsonObject> record = logLines(log, whole);
    QVERIFY(whole);
    QCOMPARE(record.size(), 3);
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(parameters, QCryptographicHash::Sha256).toHex());
    QStringList hours;
    for (const QJsonObject &line : record) {
        QCOMPARE(line.value("unit").toInt(), 1);
        QVERIFY(line.value("seconds").toDouble() > 0.4); // a pause before each of its lines at the least
        QCOMPARE(line.value("programVersion").toString(), QStringLiteral(QUORVEX_VERSION));
        QCOMPARE(line.value("station").toString(), QStringLiteral("line 7"));
        const QJsonObject source = line.value("source").toObject();
        QCOMPARE(source.value("file").toString(), QFileInfo(from).absoluteFilePath());
        QCOMPARE(source.value("sha256").toString(), digest);
        QCOMPARE(source.value("set").toObject(), QJsonObject({{"timeout", "500"}}));
        QCOMPARE(line.value("requested").toObject(), QJsonObject({{"com2.baud", "19200"}, {"timeout", "500"}}));
        QVERIFY(line.value("written").toBool());
        const QString time = line.value("time").toString();
        hours << time.left(10) + " " + time.mid(11, 2) + ":00";
    }
    QCOMPARE(lineFor(record, "bench-3").value("status").toString(), QStringLiteral("verify-failed"));

    const CliRun summary = runCli({"report", log});
    QCOMPARE(summary.exitCode, 0);
    const QString text = QString::fromUtf8(summary.out);
    // The ports run side by side: the record's first line need not be its earliest.
    QString earliest = record.first().value("time").toString();
    for (const QJsonObject &line : record)
        earliest = std::min(earliest, line.value("time").toString());
    QVERIFY2(text.startsWith("3 units in 1 record, " + earliest + " to "), qPrintable(text));
    for (const QString &expected : {QStringLiteral("\n  done           2\n"), QStringLiteral("\n  verify-failed  1\n"),
                                    QStringLiteral("\n  bench-1        1: 1 done\n"),
                                    QStringLiteral("\n  bench-3        1: 1 verify-failed\n"),
                                    QStringLiteral("\n  3 units: com2.baud=19200 timeout=500\n")})
        QVERIFY2(text.contains(expected), qPrintable(expected + " not in:\n" + text));
    hours.removeDuplicates();
    for (const QString &hour : hours)
        QVERIFY2(text.contains(QRegularExpression("\n  " + hour + "  [123]\n")), qPrintable(text));
    // Several records, one summary.
    QVERIFY(runCli({"report", log, log}).out.startsWith("6 units in 2 records"));

    const CliRun csv = runCli({"report", "--csv", log});
    QCOMPARE(csv.exitCode, 0);
    QVERIFY(csv.out.startsWith("\xEF\xBB\xBF" "time,station,port,unit,status,"));
    QVERIFY(csv.out.endsWith("\r\n"));
    const QList<QByteArray> rows = csv.out.mid(3).chopped(1).split('\n');
    QCOMPARE(rows.size(), 4);
    const QList<QByteArray> header = rows.first().chopped(1).split(',');
    for (const QByteArray &row : rows.mid(1)) {
        QVERIFY(row.endsWith('\r'));
        const QList<QByteArray> cells = row.chopped(1).split(',');
        QCOMPARE(cells.size(), header.size());
        const auto cell = [&](const char *name) { return cells.value(header.indexOf(name)); };
        QCOMPARE(cell("station"), QByteArray("line 7"));
        QCOMPARE(cell("from sha256"), digest.toLatin1());
        QCOMPARE(cell("timeout requested"), QByteArray("500"));
        QCOMPARE(cell("try"), QByteArray("1"));
        const QByteArray port = cell("port");
        QCOMPARE(cell("status"), QByteArray(port == "bench-3" ? "verify-failed" : "done"));
        QCOMPARE(cell("timeout read back"), QByteArray(port == "bench-3" ? "1000" : "500"));
        QCOMPARE(cell("time"), lineFor(record, QString::fromLatin1(port)).value("time").toString().toLatin1());
    }
}

void TestCliStation::shouldShowAStartLineAndALiveLinePerPortOnATerminal()
{
    auto unit = startDevice("bench-1", demo());
    Pty terminal; // stands in for the operator's terminal: the program's stdout
    QVERIFY(terminal.isValid());
    const std::string terminalPath = terminal.terminalPath();
    QTemporaryDir folder;
    QProcess cli;
    cli.setProgram(QStringLiteral(QUORVEX_CLI_PATH));
    cli.setArguments({"station", "--port", "bench-1", "--port", "bench-2", "--set", "timeout=500", "--log",
                      folder.filePath("units.jsonl")});
    cli.setChildProcessModifier([&terminalPath] {
        const int fd = ::open(terminalPath.c_str(), O_RDWR | O_NOCTTY);
        if (fd >= 0)
            ::dup2(fd, STDOUT_FILENO);
    });
    cli.start();
    QVERIFY(cli.waitForStarted(10000));
    std::string shown;
    // Until the unit is written and looked at again, and the absent port came on.
    auto later = std::make_unique<DeviceServer>(ServerOptions {demo(), false});
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until
           && !(contains(shown, "unit 1 on bench-1: ok in ") && contains(shown, "bench-2: writing"))) {
        shown += terminal.read(50);
        if (contains(shown, "unit 1 on bench-1: ok in ") && !later->isRunning())
            QVERIFY(later->start("bench-2"));
    }
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(30000));
    shown += terminal.read(200);
    QCOMPARE(cli.exitCode(), 130);

    QCOMPARE(shown.substr(0, shown.find('\n') + 1),
             "station on 2 ports, record " + QFile::encodeName(folder.filePath("units.jsonl")).toStdString() + ": bench-1 ("
                 + unit->terminalPath() + ") timeout=500; bench-2 (absent) timeout=500; absent now: "
                 "bench-2\n");
    // Live lines, drawn in place; each step of a write shows.
    for (const char *line : {"bench-1: waiting for a power-on\x1b[K", "bench-2: absent\x1b[K", "bench-1: writing\x1b[K",
                             "bench-1: verifying\x1b[K", "bench-1: done: unit 1 ok in ", "bench-2: writing"})
        QVERIFY2(contains(shown, line), line);
    QVERIFY2(contains(shown, "\x1b[2A\r\x1b[J"), shown.c_str());
    // The unit's own line stays above them, with the station's totals; the
    // live line has the port's own.
    QVERIFY(QRegularExpression(R"(\x1b\[J(\x1b\[2A\r\x1b\[J)?unit 1 on bench-1: ok in \d+\.\d s; 1 ok, 0 failed\n)")
                .match(QString::fromLatin1(shown.data(), qsizetype(shown.size())))
                .hasMatch());
    QVERIFY(QRegularExpression(R"(bench-1: done: unit 1 ok in \d+\.\d s \(1 ok, 0 failed\))").match(QString::fromLatin1(shown.data(), qsizetype(shown.size()))).hasMatch());
}

QTEST_GUILESS_MAIN(TestCliStation)
#include "tst_cli_station.moc"
