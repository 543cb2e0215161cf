// quorvex-cli end to end: the program as a process against simulated devices
// behind real pseudo-terminals, offered as virtual ports in this test's runtime
// folder. What it prints, how it exits, and what each device received.
#include "devsim/device_server.h"
#include "devsim/pty.h"
#include "support/bytes.h"
#include "support/cli_process.h"
#include "support/device_lines.h"
#include "support/received_lines.h"
#include "support/record_lines.h"
#include "support/test_printing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace quorvex::devsim;
using namespace std::chrono_literals;

namespace {

// These lines hold their own CR LF, since the tests compare them whole with what a device
// received. A full read sends them in this order: enter settings, version, query, working. The
// trace test spells them out, such as +++@@@AAA=?\x0d\x0a for the query.
const std::string kEnter = kEnterSettingsLine;
const std::string kVersion = kVersionLine;
const std::string kQuery = kQueryLine;
const std::string kWorking = kWorkingLine;
// The length of the prefix without the NUL that ends the array: +++@@@AAA= gives 11 - 1 = 10. This
// works on an array only; on a pointer, sizeof would give the pointer's own size.
constexpr std::size_t kPrefixBytes = sizeof kCommandPrefix - 1;
// The pause in milliseconds that the program keeps before a line. The tests use it only to build
// lower and upper bounds for a run's time, so a shorter pause in the program makes the lower
// bounds fail.
constexpr double kPauseMs = 200;

// Devices named unit-1, unit-2, ...: listed in that order, as COM1, COM2, ...
struct Devices {
    // Starts `count` devices one after another, numbered from 1. A device that does not start ends
    // the whole test program: a QVERIFY here would only leave the constructor, and the test would
    // go on with too few devices.
    explicit Devices(int count, DeviceOptions options = demo())
    {
        for (int i = 1; i <= count; ++i) {
            // Held by pointer, so that growth of the vector moves the pointers and not a running
            // server.
            auto device = std::make_unique<DeviceServer>(ServerOptions {options, false});
            if (!device->start("unit-" + std::to_string(i)))
                qFatal("a simulated device did not start");
            all.push_back(std::move(device));
        }
    }
    // A device that works normally. Tests that set no parameters of their own rely on its first
    // values: 9600 and none for the four ports, timeout 1000, interval 100. Messages such as
    // "wrote 500, reads 1000" come from there.
    static DeviceOptions demo()
    {
        DeviceOptions options;
        options.demo = true;
        return options;
    }
    // Switched off: it answers nothing until a test powers it.
    static DeviceOptions switchedOff()
    {
        DeviceOptions options;
        // A test ends the silence with setFault(Fault {}), followed by a power cycle or a stop and
        // a new start.
        options.fault = Fault {FaultKind::Silent, 0};
        return options;
    }
    // Counts from 0 while the names count from 1: devices[0] is unit-1 and COM1. The index is not
    // checked, so it must be below the count given to the constructor.
    DeviceServer &operator[](int i) { return *all[size_t(i)]; }
    std::vector<std::unique_ptr<DeviceServer>> all;
};

// The lines from index `from` on (none when there are fewer).
Lines linesFrom(const Lines &lines, std::size_t from)
{
    // The check keeps the iterator inside the vector: begin() + from past the end would be
    // undefined. With six lines, from 4 gives the last two, and 6 or more gives none.
    return from < lines.size() ? Lines(lines.begin() + std::ptrdiff_t(from), lines.end()) : Lines();
}

// Counts whole lines, their CR LF included; a line that merely contains `line` does not count.
int countOf(const Lines &lines, const std::string &line) { return int(std::count(lines.begin(), lines.end(), line)); }

// How often `part` stands in `text`, and where it last starts at or before `before` (-1: nowhere).
int countOf(const std::string &text, const std::string &part)
{
    // Finds that overlap count once, because the search goes on after the end of each find. `part`
    // must not be empty: the position would then stay where it is and the loop would not end.
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
// Signed on purpose: "nowhere" as -1 sorts before every real position, so two results can be
// compared with > directly. The raw npos is the largest value and would sort last.
std::ptrdiff_t lastAt(const std::string &text, const std::string &part, std::size_t before)
{
    const std::size_t at = text.rfind(part, before);
    return at == std::string::npos ? -1 : std::ptrdiff_t(at);
}

// Whether `line` is a set line: the command prefix and a comma.
bool isSetLine(const std::string &line)
{
    // The comma tells a set line from the other lines with the same prefix: setting, Ver, ? and
    // working hold none, while ten fields are joined by nine.
    return line.starts_with(kCommandPrefix) && line.find(',') != std::string::npos;
}

// A set line's fields: what stands between the command prefix and CR LF.
std::string fieldsOf(const std::string &setLine) { return setLine.substr(kPrefixBytes, setLine.size() - kPrefixBytes - 2); }

// The one result of a run for one port. --json always prints an array, and
// every result has its exit and its error (null on success).
QJsonObject jsonObjectOf(const CliRun &run)
{
    // Only warns when the output has the wrong shape, because a function with a result cannot use
    // QVERIFY. The caller still fails on its own comparisons, and the warning in the log then
    // shows why.
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(run.out, &error);
    if (!doc.isArray() || doc.array().size() != 1)
        qWarning("not an array of one result: %s (%s)", run.out.constData(), qPrintable(error.errorString()));
    // When the output is no array, array() is empty and at(0) is undefined, which toObject() turns
    // into an empty object: no index runs out of range.
    const QJsonObject result = doc.array().at(0).toObject();
    // The default of -1 keeps a missing "exit" from passing as 0. A missing "error" is undefined
    // and not null, so a successful result has to carry the key with null in it.
    if (result.value("exit").toInt(-1) != run.exitCode || result.value("error").isNull() != (run.exitCode == 0))
        qWarning("exit or error does not match the run's exit %d: %s", run.exitCode, run.out.constData());
    return result;
}

// A device that reports `fields` (its own texts, as a device with other
// firmware may) and keeps what a set line gives it, byte for byte; `setReply`
// answers the set line.
void reportFields(DeviceServer &device, const std::string &fields, const std::string &setReply = "+++@@@AAA=set ok\r\n")
{
    // Shared, because the override outlives this function and its lambda may be copied: the copies
    // then work on one set of fields. The mutex sits with the text it guards, and being uncopyable
    // it could not be captured by value.
    auto held = std::make_shared<std::pair<std::mutex, std::string>>();
    held->second = fields;
    // Answers the query and set lines itself. nullopt leaves a line to the device's normal
    // handling, so the handshake and the working line go as usual.
    device.setOverride([held, setReply](const std::string &line) -> std::optional<Reply> {
        std::lock_guard lock(held->first);
        if (line == kQueryLine)
            return Reply {{kCommandPrefix + held->second + kLineEnd, 0ms}};
        if (isSetLine(line)) {
            // A reply that says "error" stands for a refusal, and the old fields stay. fieldsOf
            // needs a line that passed isSetLine and ends in CR LF: for +++@@@AAA=a,b and its line
            // end, 15 bytes - 10 - 2 leaves the 3 bytes a,b.
            if (setReply.find("error") == std::string::npos)
                held->second = fieldsOf(line);
            return Reply {{setReply, 0ms}};
        }
        return std::nullopt;
    });
}

// The exact bytes of the set line for ten values. someParameters() gives
// +++@@@AAA=19200,odd,9600,none,4800,even,230400,none,1500,250 and CR LF.
std::string setLineOf(const Parameters &p) { return kCommandPrefix + joinParameters(p) + kLineEnd; }

// Writes `contents` as a parameter file in `folder` and names it with --from.
bool addParameterFile(QStringList &args, const QTemporaryDir &folder, const QByteArray &contents)
{
    // The name is fixed, so a second call with the same folder replaces the file, and a test can
    // name it again by its path. The folder must outlive the run, since QTemporaryDir deletes its
    // contents when it ends.
    QFile f(folder.filePath("unit.json"));
    // A write that took fewer bytes than given counts as a failure too. The file is closed, and
    // with that flushed, when `f` leaves scope, which is before the caller starts the program.
    if (!f.open(QIODevice::WriteOnly) || f.write(contents) != contents.size())
        return false;
    args << "--from" << f.fileName();
    return true;
}

// Another program's hold on a port, taken the way serial programs take it: the
// terminal in exclusive mode, and a lock file in the usual format (the process
// id as ten characters and a newline) in the lock folder, where this user may
// write one. Both go when it ends.
class ForeignHold {
public:
    // Opens the terminal first and writes the lock file only when that worked. If the terminal
    // cannot be had, fd_ stays -1, no lock file appears and isValid() tells the test.
    explicit ForeignHold(const std::string &path)
    {
        // O_NOCTTY keeps the terminal from becoming this process's controlling terminal,
        // O_NONBLOCK keeps the open from waiting for a carrier, and O_CLOEXEC keeps the descriptor
        // out of the programs that the test starts while it holds the port.
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // From here on another open of the terminal fails with EBUSY, except for a process with
        // the system administrator's capability. That exception is one reason to leave the lock
        // file as a second sign.
        if (fd_ >= 0 && ::ioctl(fd_, TIOCEXCL) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
        // mid(5) drops "/dev/", so the path must start with it, and the slash that remains becomes
        // an underscore: /dev/pts/7 gives /var/lock/LCK..pts_7.
        QFile lock(QStringLiteral("/var/lock/LCK..") + qtext(path).mid(5).replace('/', '_'));
        // NewOnly fails when the file exists, so another program's lock is not overwritten.
        // lockPath_ then stays empty, which also keeps the destructor from deleting a file that is
        // not this object's.
        if (fd_ >= 0 && lock.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Process id 4321 becomes six spaces, 4321 and a newline, 11 bytes in all. It is the
            // id of this test, a process that is alive while the hold lasts, so the lock does not
            // look stale.
            lock.write(QString::asprintf("%10d\n", int(::getpid())).toLatin1());
            lockPath_ = lock.fileName();
        }
    }
    // Undoes what the constructor managed to take. Exclusive mode belongs to the terminal and not
    // to the descriptor, so it is cleared before the close; it could otherwise last while another
    // descriptor keeps the terminal open.
    ~ForeignHold()
    {
        if (!lockPath_.isEmpty())
            QFile::remove(lockPath_);
        if (fd_ >= 0) {
            ::ioctl(fd_, TIOCNXCL);
            ::close(fd_);
        }
    }
    // A copy would remove the lock file and close the descriptor a second time, perhaps one that
    // has been reused by then.
    ForeignHold(const ForeignHold &) = delete;
    ForeignHold &operator=(const ForeignHold &) = delete;
    // Speaks of the terminal alone. The hold is valid without a lock file, as where this user may
    // not write one.
    bool isValid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    QString lockPath_;
};

// The order is the one on the wire: baud and parity of com1 to com4, then timeout and interval. So
// comN.baud stands at 2 * (N - 1) with its parity one further: com2.baud is 2, com4.parity is 7,
// timeout 8, interval 9.
Parameters someParameters()
{
    return {"19200", "odd", "9600", "none", "4800", "even", "230400", "none", "1500", "250"};
}

// A macro, so that a failed check returns from the test function itself and is reported with the
// test's own line. It looks at `finished` first, because the exit code of a run that did not end
// says nothing. `run` is evaluated more than once: where time or a device's records matter, pass a
// stored result and not a call.
#define VERIFY_RUN(run, code)                                                                                   \
    do {                                                                                                        \
        QVERIFY2((run).finished, "quorvex-cli did not end");                                                    \
        QVERIFY2((run).exitCode == (code),                                                                      \
                 qPrintable(QStringLiteral("exit %1, wanted %2; stderr: %3").arg((run).exitCode).arg(code).arg((run).errText()))); \
    } while (false)

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot with the suffix _data
// is no test: it fills the table of rows for the test of the same name, which then runs once per
// row and reads its row with QFETCH. The tests share no device; each starts its own and ends it on
// return, which frees unit-1 and COM1 for the next one.
class TestCliDevices : public QObject {
    Q_OBJECT
private slots:
    void shouldListTheSimulatedDevicesAsPorts();
    void shouldListAVirtualPortsNameWithItsControlCharactersEscaped();
    void shouldReadTheVersionAndTheTenParametersAndLeaveWorkingMode();
    void shouldWriteTheGivenFieldsOverTheCurrentValuesAndCheckThem_data();
    void shouldWriteTheGivenFieldsOverTheCurrentValuesAndCheckThem();
    void shouldRefuseEveryBadValueWithNothingSent_data();
    void shouldRefuseEveryBadValueWithNothingSent();
    void shouldExitWith5WhenTheReadBackDiffers();
    void shouldSendBackTheFieldsItWasNotAskedToChange_data();
    void shouldSendBackTheFieldsItWasNotAskedToChange();
    void shouldFailWhenTheDeviceRefusesTheSetLine();
    void shouldRecordTheStatusThatTheOutputGives_data();
    void shouldRecordTheStatusThatTheOutputGives();
    void shouldExitWith3WhenThePortVanishesDuringAnExchange_data();
    void shouldExitWith3WhenThePortVanishesDuringAnExchange();
    void shouldFailWhenStandardOutputTakesNothing_data();
    void shouldFailWhenStandardOutputTakesNothing();
    void shouldTakeOnlyARegularParameterFileOfAtMost1MiB();
    void shouldWriteEachPortItsOwnResultOfAReadOfSeveral();
    void shouldShowControlCharactersFromTheDeviceEscaped();
    void shouldPrintTheSetLineOfADryRunWithoutOpeningAPort();
    void shouldTraceEveryLineWithItsTime();
    void shouldSendWithJsonAfterAWait();
    void shouldCompleteCommandsOptionsFieldsAndPresentPorts_data();
    void shouldCompleteCommandsOptionsFieldsAndPresentPorts();
    void shouldReportARefusingAndASilentDevice_data();
    void shouldReportARefusingAndASilentDevice();
    void shouldWriteAgainAReadBackThatDiffersUnderRetries_data();
    void shouldWriteAgainAReadBackThatDiffersUnderRetries();
    void shouldReportACutReplyAsOneAndSendNothingMoreForIt_data();
    void shouldReportACutReplyAsOneAndSendNothingMoreForIt();
    void shouldNeverCallAReadDoneWhoseResultLacksAField_data();
    void shouldNeverCallAReadDoneWhoseResultLacksAField();
    void shouldSayWhyAPortCannotBeOpened();
    void shouldGiveTheDialoutAdviceWithoutRights();
    void shouldCatchADevicePoweredOnDuringTheWait();
    void shouldGiveUpWhenTheWaitRunsOut();
    void shouldWaitForAPulledAdapterAndSayItIsAliveOffATerminal();
    void shouldShowALiveWaitLineOnATerminal();
    void shouldWriteFourDevicesAtTheSameTime();
    void shouldSendAFreeLineAndPrintItsReply();
    void shouldSendNonAsciiTextAsGbk();
};

void TestCliDevices::shouldListTheSimulatedDevicesAsPorts()
{
    Devices devices(2);
    const CliRun text = runCli({"ports"});
    VERIFY_RUN(text, 0);
    // The machine's own serial ports may follow the two virtual ones, hence "at least 2" below and
    // checks on the first two lines only.
    const QStringList lines = QString::fromUtf8(text.out).split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 2);
    // Splitting without empty parts takes the padding between the columns out of the comparison.
    QCOMPARE(lines[0].split(' ', Qt::SkipEmptyParts), (QStringList {"COM1", qtext(devices[0].terminalPath()), "unit-1"}));
    QCOMPARE(lines[1].split(' ', Qt::SkipEmptyParts), (QStringList {"COM2", qtext(devices[1].terminalPath()), "unit-2"}));

    const CliRun json = runCli({"ports", "--json"});
    VERIFY_RUN(json, 0);
    const QJsonArray ports = QJsonDocument::fromJson(json.out).array();
    QVERIFY(ports.size() >= 2);
    QCOMPARE(ports[1].toObject().value("port").toString(), QStringLiteral("COM2"));
    QCOMPARE(ports[1].toObject().value("path").toString(), qtext(devices[1].terminalPath()));
    QCOMPARE(ports[1].toObject().value("description").toString(), QStringLiteral("unit-2"));
    // A virtual port has no USB identity: the keys are there, null.
    for (const char *key : {"usb", "serial", "location", "interface", "byId"})
        QVERIFY2(ports[1].toObject().contains(key) && ports[1].toObject().value(key).isNull(), key);
    // Listing opens no port: the devices heard nothing.
    QVERIFY(devices[0].receivedBytes().empty());
}

void TestCliDevices::shouldListAVirtualPortsNameWithItsControlCharactersEscaped()
{
    // Its program chose the name: an LF in it would make a false line of the listing.
    DeviceServer device(ServerOptions {Devices::demo(), false});
    // Holds a screen clear, a bell, and CR LF followed by text shaped like a line for COM9. If the
    // LF went out raw, a reader of the listing would see a port that does not exist.
    QVERIFY(device.start("evil\x1b[2J\x07\r\nCOM9  ttyS9  x"));
    const CliRun run = runCli({"ports"});
    VERIFY_RUN(run, 0);
    // LF is left out of this loop, as the listing ends its own lines with it. The checks on the
    // first line below cover the LF of the name.
    for (const char control : {'\x1b', '\x07', '\r'})
        QVERIFY2(!run.out.contains(control), run.out.constData());
    // Cut at the first LF: had the name's LF gone out raw, this line would stop before COM9 and
    // the endsWith check below would fail.
    const QByteArray first = run.out.left(run.out.indexOf('\n'));
    QCOMPARE(first.split(' ').first(), QByteArray("COM1"));
    QVERIFY2(first.contains(qbytes(" " + device.terminalPath() + " ")), run.out.constData());
    // The bytes 1b, 07, 0d and 0a appear as a backslash, x and two hex digits. The printable rest
    // stays as it was, double spaces included, although the columns are separated by spaces too.
    QVERIFY2(first.endsWith("  evil\\x1b[2J\\x07\\x0d\\x0aCOM9  ttyS9  x"), run.out.constData());
    QVERIFY2(!run.out.contains("\nCOM9"), run.out.constData());
}

void TestCliDevices::shouldReadTheVersionAndTheTenParametersAndLeaveWorkingMode()
{
    Devices devices(1);
    // Values that differ from the first ones in most fields, so that output made of defaults
    // cannot pass for a read.
    QVERIFY(devices[0].setParameters(someParameters()));

    // Without --port the run takes the one virtual port, and the result calls it COM1. The second
    // run below names the same port unit-1 and gets that name back.
    const CliRun json = runCli({"read", "--json"});
    VERIFY_RUN(json, 0);
    const QJsonObject result = jsonObjectOf(json);
    QCOMPARE(result.value("port").toString(), QStringLiteral("COM1"));
    QCOMPARE(result.value("path").toString(), qtext(devices[0].terminalPath()));
    QCOMPARE(result.value("version").toString(), QStringLiteral("V1.20"));
    const QJsonObject parameters = result.value("parameters").toObject();
    QCOMPARE(parameters.value("com1.baud").toString(), QStringLiteral("19200"));
    QCOMPARE(parameters.value("com3.parity").toString(), QStringLiteral("even"));
    QCOMPARE(parameters.value("com4.baud").toString(), QStringLiteral("230400"));
    QCOMPARE(parameters.value("timeout").toString(), QStringLiteral("1500"));
    QCOMPARE(parameters.value("interval").toString(), QStringLiteral("250"));
    // The complete exchange of a read, in order and with nothing else. The working line at the end
    // takes the device out of settings mode, which the check on mode() confirms from the device's
    // side.
    QCOMPARE(linesOf(devices[0]), (Lines {kEnter, kVersion, kQuery, kWorking}));
    QCOMPARE(devices[0].mode(), DeviceMode::NormalWork);
    // The first open and each of the four lines wait out the pause.
    QVERIFY2(json.elapsedMs >= 5 * kPauseMs, qPrintable(QString::number(json.elapsedMs)));

    devices[0].clearRecords();
    const CliRun table = runCli({"read", "--port", "unit-1"});
    VERIFY_RUN(table, 0);
    const QString out = QString::fromUtf8(table.out);
    // Named as the user wrote it.
    QVERIFY2(out.startsWith(QStringLiteral("unit-1 (%1)\n").arg(qtext(devices[0].terminalPath()))), qPrintable(out));
    // The patterns ask for one or more spaces after the name, so a change of column width does not
    // break them, and for a line end right after the value, so a longer value does.
    QVERIFY(out.contains(QRegularExpression("\\n  version +V1\\.20\\n")));
    QVERIFY(out.contains(QRegularExpression("\\n  com4\\.baud +230400\\n")));
    QVERIFY(out.contains(QRegularExpression("\\n  interval +250\\n")));
}

void TestCliDevices::shouldWriteTheGivenFieldsOverTheCurrentValuesAndCheckThem_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("file"); // written to a file that --from names, when not empty
    // The ten values the device must hold after the write: those it had from someParameters() with
    // the given fields replaced.
    QTest::addColumn<Parameters>("after");

    Parameters oneBaud = someParameters();
    // Index 2 is com2.baud; the other nine fields must come through unchanged.
    oneBaud[2] = "115200";
    QTest::newRow("one baud rate") << QStringList {"--set", "com2.baud=115200"} << QByteArray() << oneBaud;
    Parameters interval = someParameters();
    interval[9] = "10000";
    QTest::newRow("the interval, its highest value") << QStringList {"--set", "interval=10000"} << QByteArray()
                                                     << interval;
    // Indexes 1, 7 and 8 are com1.parity, com4.parity and timeout. The row also covers both
    // spellings of the option, "--set x" and "--set=x", and the lowest timeout, 0.
    Parameters several = someParameters();
    several[1] = "even";
    several[7] = "odd";
    several[8] = "0";
    QTest::newRow("three fields") << QStringList {"--set", "com1.parity=even", "--set=com4.parity=odd", "--set", "timeout=0"}
                                  << QByteArray() << several;
    // All ten fields differ from someParameters(). The file names COM7 and a path that is not the
    // device's: a single result applies to the port being written, whatever port it was read from.
    Parameters fromFile = {"1200", "even", "2400", "odd", "38400", "none", "57600", "even", "10", "20"};
    QTest::newRow("a file as read --json prints it")
        << QStringList()
        << QByteArray(R"({"port": "COM7", "path": "/dev/elsewhere", "version": "V1.20", "parameters": {
               "com1.baud": "1200", "com1.parity": "even", "com2.baud": "2400", "com2.parity": "odd",
               "com3.baud": "38400", "com3.parity": "none", "com4.baud": "57600", "com4.parity": "even",
               "timeout": "10", "interval": "20"}})")
        << fromFile;
    // The file gives com1.baud 1200 and timeout 5, --set gives timeout 99. The expected 99 shows
    // that --set wins over the file, while the file's other field still counts.
    Parameters fileAndSet = someParameters();
    fileAndSet[0] = "1200";
    fileAndSet[8] = "99";
    // Fields may stand at the top level without "parameters", and a value may be a JSON number or
    // a text: 38400 and "7" end up as the same kind of field.
    Parameters flat = someParameters();
    flat[2] = "38400";
    flat[9] = "7";
    QTest::newRow("a flat file with numbers and texts")
        << QStringList() << QByteArray(R"({"com2.baud": 38400, "interval": "7"})") << flat;
    QTest::newRow("a file with part of the fields, and --set over it")
        << QStringList {"--set", "timeout=99"} << QByteArray(R"({"parameters": {"com1.baud": "1200", "timeout": "5"}})")
        << fileAndSet;
}

void TestCliDevices::shouldWriteTheGivenFieldsOverTheCurrentValuesAndCheckThem()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, file);
    QFETCH(Parameters, after);
    Devices devices(1);
    QVERIFY(devices[0].setParameters(someParameters()));
    // Declared in the test and not in a helper, so that the parameter file is still there while
    // the program reads it.
    QTemporaryDir folder;
    if (!file.isEmpty())
        QVERIFY(addParameterFile(args, folder, file));

    const CliRun write = runCli(QStringList {"write", "--json"} + args);
    VERIFY_RUN(write, 0);
    // Asks the device itself and not the program's output, so a write that only claims success
    // fails here.
    QCOMPARE(devices[0].parameters(), after);
    // Handshake, the set line from the current values with the fields replaced,
    // the read-back, the working line.
    const Lines lines = linesOf(devices[0]);
    // Six lines: enter, version, query, set, query, working. The count comes before the indexing
    // below, which would otherwise read past the end after a shorter exchange.
    QCOMPARE(lines.size(), size_t(6));
    QCOMPARE(Lines(lines.begin(), lines.begin() + 3), (Lines {kEnter, kVersion, kQuery}));
    // The set line carries ten values even when one was asked for. That is why the query goes out
    // first: the nine others are taken from its reply.
    QCOMPARE(lines[3], setLineOf(after));
    QCOMPARE(linesFrom(lines, 4), (Lines {kQuery, kWorking}));
    // What write prints is the read-back.
    QCOMPARE(jsonObjectOf(write).value("parameters").toObject().value("timeout").toString(), qtext(after[8]));

    // A second program, a second read: the device keeps what was written.
    const CliRun read = runCli({"read", "--json"});
    VERIFY_RUN(read, 0);
    const QJsonObject parameters = jsonObjectOf(read).value("parameters").toObject();
    const QStringList names = {"com1.baud", "com1.parity", "com2.baud", "com2.parity", "com3.baud",
                               "com3.parity", "com4.baud", "com4.parity", "timeout", "interval"};
    // The names stand in the order of Parameters, so index i ties both together. The lookup goes
    // by name, since a JSON object keeps no such order.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(parameters.value(names[i]).toString(), qtext(after[size_t(i)]));
}

void TestCliDevices::shouldRefuseEveryBadValueWithNothingSent_data()
{
    // A row with a `file` leaves --from out of its arguments: the test writes the file and adds
    // the option. The row with the absent file names it itself and leaves `file` empty.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("says");
    QTest::newRow("a baud rate outside the table")
        << QStringList {"write", "--set", "com1.baud=9601"} << QByteArray()
        << "com1.baud: \"9601\" is not allowed; allowed values: 1200 2400 4800 9600 19200 38400 57600 115200 230400";
    QTest::newRow("a parity in capitals") << QStringList {"write", "--set", "com3.parity=ODD"} << QByteArray()
                                          << "com3.parity: \"ODD\" is not allowed; allowed values: none odd even";
    QTest::newRow("a timeout past 10000") << QStringList {"write", "--set", "timeout=10001"} << QByteArray()
                                          << "timeout: \"10001\" is not allowed; allowed values: decimal digits, 0 to 10000";
    QTest::newRow("a negative interval") << QStringList {"write", "--set", "interval=-1"} << QByteArray()
                                         << "interval: \"-1\" is not allowed";
    // One bad value stops the whole command: timeout=5 is good, but it must not be sent either.
    QTest::newRow("a good value beside a bad one")
        << QStringList {"write", "--set", "timeout=5", "--set", "com2.baud=fast"} << QByteArray()
        << "com2.baud: \"fast\" is not allowed";
    QTest::newRow("an unknown field") << QStringList {"write", "--set", "com1.stopbits=2"} << QByteArray()
                                      << "unknown field \"com1.stopbits\"";
    QTest::newRow("a bad value in the file") << QStringList {"write"}
                                             << QByteArray(R"({"parameters": {"timeout": "5", "com4.parity": "mark"}})")
                                             << "com4.parity: \"mark\" is not allowed";
    QTest::newRow("a file that is not JSON") << QStringList {"write"} << QByteArray("timeout = 5") << "not JSON";
    QTest::newRow("a file that is not there") << QStringList {"write", "--from", "/nonexistent/unit.json"}
                                              << QByteArray() << "/nonexistent/unit.json";
    // COM1 and unit-1 are different words for one port, so the repeat shows only once the names
    // have been matched to the ports present.
    QTest::newRow("the same port twice") << QStringList {"read", "--port", "COM1", "--port", "unit-1"} << QByteArray()
                                         << "twice";
    QTest::newRow("an unknown option") << QStringList {"read", "--speed", "9600"} << QByteArray() << "--speed";
    // What the user gave is quoted with its control characters escaped, whole.
    QTest::newRow("a screen clear in a value") << QStringList {"write", "--dry-run", "--set", "timeout=\x1b[2J"}
                                               << QByteArray() << "timeout: \"\\x1b[2J\" is not allowed";
    QTest::newRow("a line end in a value") << QStringList {"write", "--set", "com1.parity=odd\r\n"} << QByteArray()
                                           << "com1.parity: \"odd\\x0d\\x0a\" is not allowed; allowed values: none odd even";
    QTest::newRow("a NUL in the file's value") << QStringList {"write"} << QByteArray(R"({"timeout": "5\u0000; rm"})")
                                               << "timeout: \"5\\x00; rm\" is not allowed; allowed values: decimal digits";
    // The key itself is hostile to a terminal, not its value: field names from a file are escaped
    // in messages as well.
    QTest::newRow("a terminal title in the file's key")
        << QStringList {"write"} << QByteArray(R"({"\u001b]0;owned\u0007": 5})")
        << "unknown field \"\\x1b]0;owned\\x07\"";
    // A JSON parser that keeps the last of two equal keys would quietly take "7". The message
    // names both values so that the user can see which one was meant.
    QTest::newRow("a field twice in the file") << QStringList {"write"}
                                               << QByteArray(R"({"timeout": "5", "interval": "1", "timeout": "7"})")
                                               << "\"timeout\" given twice in one object: \"5\", then \"7\"";
    // What read --json writes for a port whose read failed. It has no parameters, and the message
    // repeats the exit and error of that read instead of calling the file malformed.
    QTest::newRow("a failed read's result in the file")
        << QStringList {"write"}
        << QByteArray(R"([{"port": "COM1", "path": "/dev/pts/9", "exit": 4, "error": "the device did not answer"}])")
        << "the result for port COM1 holds no parameters: its read failed (exit 4: the device did not answer)";
}

void TestCliDevices::shouldRefuseEveryBadValueWithNothingSent()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, file);
    QFETCH(QString, says);
    Devices devices(1);
    QTemporaryDir folder;
    if (!file.isEmpty())
        QVERIFY(addParameterFile(args, folder, file));
    const CliRun run = runCli(args);
    VERIFY_RUN(run, 2);
    QVERIFY2(run.errText().contains(says), qPrintable(run.errText()));
    // The message belongs on stderr alone: a script that reads stdout gets nothing to mistake for
    // a result.
    QVERIFY(run.out.isEmpty());
    // LF is missing from the list because the messages themselves end in it. The bytes are shown
    // as hex on failure, as the raw ones could upset the terminal of whoever reads the log.
    for (const char control : {'\0', '\x1b', '\x07', '\r'})
        QVERIFY2(!run.err.contains(control), run.err.toHex(' ').constData());
    // Not one byte reached the device, and the port was not even opened.
    QTest::qWait(50);
    // The short wait before this gives bytes that were sent just before the exit time to reach the
    // device's record.
    QVERIFY(devices[0].receivedBytes().empty());
}

void TestCliDevices::shouldExitWith5WhenTheReadBackDiffers()
{
    Devices devices(1);
    // A device that acknowledges a set line and keeps its old values.
    devices[0].setOverride([](const std::string &line) -> std::optional<Reply> {
        // Only the set line is intercepted. The queries go to the device's normal handling, which
        // still reports timeout 1000 and com2.parity none.
        if (line.find(',') != std::string::npos)
            return Reply {{"+++@@@AAA=set ok\r\n", 0ms}};
        return std::nullopt;
    });
    // Two fields are set so that the message has to name each field that differs, not just the
    // first.
    const CliRun run = runCli({"write", "--set", "timeout=500", "--set", "com2.parity=odd"});
    VERIFY_RUN(run, 5);
    QVERIFY2(run.errText().contains("timeout: wrote 500, reads 1000"), qPrintable(run.errText()));
    QVERIFY2(run.errText().contains("com2.parity: wrote odd, reads none"), qPrintable(run.errText()));
    // It still lets the device go back to work.
    QCOMPARE(linesOf(devices[0]).back(), kWorking);
}

void TestCliDevices::shouldSendBackTheFieldsItWasNotAskedToChange_data()
{
    QTest::addColumn<std::string>("device"); // the fields the device reports
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<std::string>("sent"); // the set line's fields
    QTest::addColumn<QStringList>("raw");  // what read --json then shows under "raw"
    // 20000 and -5 lie outside the 0 to 10000 that the program accepts from a user. As the user
    // did not ask to change them, they must go back as they came and not be corrected or refused.
    QTest::newRow("a timeout and an interval out of range")
        << std::string("9600,none,9600,none,9600,none,9600,none,20000,-5") << QStringList {"--set", "com1.baud=19200"}
        << std::string("19200,none,9600,none,9600,none,9600,none,20000,-5") << QStringList {"interval", "timeout"};
    // 12000 is not among the baud rates a user may give, and yet it has to go back unchanged when
    // only the timeout is set.
    QTest::newRow("a baud field that holds a table entry")
        << std::string("12000,none,9600,odd,9600,none,9600,none,1000,100") << QStringList {"--set", "timeout=5"}
        << std::string("12000,none,9600,odd,9600,none,9600,none,5,100") << QStringList {"com1.baud"};
}

void TestCliDevices::shouldSendBackTheFieldsItWasNotAskedToChange()
{
    QFETCH(std::string, device);
    QFETCH(QStringList, args);
    QFETCH(std::string, sent);
    QFETCH(QStringList, raw);
    Devices devices(1);
    reportFields(devices[0], device);
    const CliRun write = runCli(QStringList {"write", "--json"} + args);
    VERIFY_RUN(write, 0);
    const Lines lines = linesOf(devices[0]);
    QCOMPARE(lines.size(), size_t(6));
    // Compared as bytes, so reformatting a field the user did not name fails here, even if its
    // meaning stayed the same.
    QCOMPARE(lines[3], kCommandPrefix + sent + kLineEnd);

    const CliRun read = runCli({"read", "--json"});
    VERIFY_RUN(read, 0);
    const QJsonObject result = jsonObjectOf(read);
    // keys() returns the names sorted, so the rows list them alphabetically: interval before
    // timeout. The comparison also fails when "raw" holds a field that needs no raw text.
    QCOMPARE(result.value("raw").toObject().keys(), raw);
    const QList<QByteArray> fields = qbytes(sent).split(',');
    for (const QString &name : raw) {
        // Turns a name into its place on the wire: timeout gives 8, and field 8 of the first row
        // is 20000.
        const int field = int(QStringList {"com1.baud", "com1.parity", "com2.baud", "com2.parity", "com3.baud",
                                           "com3.parity", "com4.baud", "com4.parity", "timeout", "interval"}
                                  .indexOf(name));
        QCOMPARE(result.value("raw").toObject().value(name).toString(), QString::fromLatin1(fields[field]));
        // "parameters" shows something other than the device's text for these fields; this is why
        // the text itself is given under "raw".
        QVERIFY(result.value("parameters").toObject().value(name).toString() != QString::fromLatin1(fields[field]));
    }
}

void TestCliDevices::shouldFailWhenTheDeviceRefusesTheSetLine()
{
    Devices devices(1);
    // The reply contains "error", so the override keeps the old fields, as a device that refuses
    // does.
    reportFields(devices[0], "9600,none,9600,none,9600,none,9600,none,1000,100", "+++@@@AAA=set error\r\n");
    // JSON output does not move the message: stderr carries the text and stdout the result with
    // the same exit.
    const CliRun run = runCli({"write", "-j", "--set", "timeout=5"});
    VERIFY_RUN(run, 4);
    QVERIFY2(run.errText().contains("refused the set line"), qPrintable(run.errText()));
    QCOMPARE(jsonObjectOf(run).value("exit").toInt(), 4);
    // No read-back of values that were not taken; the device goes back to work.
    const Lines lines = linesOf(devices[0]);
    QVERIFY(lines.size() > 3);
    // lines[3] is the set line, put on both sides because its content is not the point here. What
    // counts is that exactly one line follows it, the working line, and no query.
    QCOMPARE(linesFrom(lines, 3), (Lines {lines[3], kWorking}));
}

void TestCliDevices::shouldRecordTheStatusThatTheOutputGives_data()
{
    QTest::addColumn<std::string>("setReply"); // empty: no answer
    // Concerns the query after the set line only. The first query is answered in each row, since
    // the write needs the current values from it.
    QTest::addColumn<bool>("readBackAnswered");
    QTest::addColumn<bool>("keepsValues"); // what the read-back then shows: the values set, or the old ones
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("says");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("verified");

    const std::string ok = "+++@@@AAA=set ok\r\n";
    QTest::newRow("written and verified") << ok << true << true << 0 << "done" << "" << true << true;
    // Without an answer the program cannot know whether the values were taken, so the record says
    // "written": false, although this device did keep them.
    QTest::newRow("the set line unanswered") << std::string() << true << true << 4 << "no-answer-to-set"
                                             << "the device did not answer the set line" << false << false;
    QTest::newRow("the set line refused") << std::string("+++@@@AAA=set error\r\n") << true << true << 4 << "set-refused"
                                          << "the device refused the set line: +++@@@AAA=set error" << false << false;
    // The set line was acknowledged, so "written" is true while "verified" stays false: the record
    // keeps the two apart when the exit code, 4, is the same as for a refusal.
    QTest::newRow("the read-back unanswered") << ok << false << true << 4 << "no-read-back"
                                              << "the device did not report its parameters after it took the set line "
                                                 "(+++@@@AAA=set ok): written, not verified"
                                              << true << false;
    // keepsValues is false, so the read-back still shows the starting timeout of 1000 against the
    // 5 that was set.
    QTest::newRow("the read-back differs") << ok << true << false << 5 << "verify-failed"
                                           << "read back differs from what was written: timeout: wrote 5, reads 1000"
                                           << true << false;
}

void TestCliDevices::shouldRecordTheStatusThatTheOutputGives()
{
    QFETCH(std::string, setReply);
    QFETCH(bool, readBackAnswered);
    QFETCH(bool, keepsValues);
    QFETCH(int, exitCode);
    QFETCH(QString, status);
    QFETCH(QString, says);
    QFETCH(bool, written);
    QFETCH(bool, verified);
    Devices devices(1);
    // The fields the device reports, with the mutex that guards them; shared, so that the copies
    // of the lambda see one state.
    auto state = std::make_shared<std::pair<std::mutex, std::string>>();
    state->second = "9600,none,9600,none,9600,none,9600,none,1000,100";
    // Tells the read-back from the first query, as both are the same line: what comes after the
    // set line is the read-back.
    auto setSeen = std::make_shared<std::atomic<bool>>(false);
    devices[0].setOverride([=](const std::string &line) -> std::optional<Reply> {
        std::lock_guard lock(state->first);
        if (line == kQueryLine) {
            // An empty Reply means that the device stays silent. nullopt would hand the line to
            // the normal handling, which would answer it.
            if (*setSeen && !readBackAnswered)
                return Reply {};
            return Reply {{kCommandPrefix + state->second + kLineEnd, 0ms}};
        }
        if (isSetLine(line)) {
            *setSeen = true;
            if (keepsValues)
                state->second = fieldsOf(line);
            return setReply.empty() ? Reply {} : Reply {{setReply, 0ms}};
        }
        return std::nullopt;
    });
    QTemporaryDir folder;
    const QString log = folder.filePath("units.jsonl");
    const CliRun run = runCli({"write", "--set", "timeout=5", "--log", log});
    VERIFY_RUN(run, exitCode);
    if (!says.isEmpty())
        QVERIFY2(run.errText().contains("COM1: " + says), qPrintable(run.errText()));
    const QJsonObject line = onlyLogLine(log);
    QCOMPARE(line.value("exit").toInt(-1), exitCode);
    QCOMPARE(line.value("status").toString(), status);
    // The record's "error" repeats the short status word, not the sentence from stderr, and it is
    // empty on success.
    QCOMPARE(line.value("error").toString(), exitCode == 0 ? QString() : status);
    // The default is the opposite of what is wanted, so a record that lacks the key fails instead
    // of passing by chance. The next check does the same.
    QCOMPARE(line.value("written").toBool(!written), written);
    QCOMPARE(line.value("verified").toBool(!verified), verified);
    // The record holds the reply without its line end. A set line without an answer gives an empty
    // text.
    QCOMPARE(line.value("setReply").toString(), qtext(setReply).remove("\r\n"));
    QCOMPARE(linesOf(devices[0]).back(), kWorking);
}

void TestCliDevices::shouldExitWith3WhenThePortVanishesDuringAnExchange_data()
{
    // Counts the lines of a write from 0: enter, version, query, set, query again. So 2 is the
    // first query and 4 the read-back.
    QTest::addColumn<int>("line"); // the unplug comes 0.5 s into the reply to this line
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("written");
    QTest::newRow("the enter-settings reply") << 0 << "port-gone" << false;
    QTest::newRow("the query reply") << 2 << "port-gone" << false;
    QTest::newRow("the set line's reply") << 3 << "port-gone" << false;
    // Taken, then pulled: written and not verified, with the set reply.
    QTest::newRow("the read-back's reply") << 4 << "gone-before-read-back" << true;
}

void TestCliDevices::shouldExitWith3WhenThePortVanishesDuringAnExchange()
{
    QFETCH(int, line);
    QFETCH(QString, status);
    QFETCH(bool, written);
    DeviceOptions options = Devices::demo();
    // Slows the replies, so that one is still on its way when the unplug comes 500 ms after its
    // line.
    options.fault = Fault {FaultKind::Slow, 1500};
    Devices devices(1, options);
    QTemporaryDir folder;
    const QString log = folder.filePath("units.jsonl");
    QObject owner;
    const auto startedAt = std::chrono::steady_clock::now();
    // Started without waiting for its end, because the test has to act on the device while the
    // program runs.
    QProcess *cli = startCli({"write", "--set", "timeout=5", "--log", log}, &owner);
    // Keeps the loop below from waiting without end for a line that does not come; the QVERIFY
    // after it then reports the failure.
    const auto deadline = startedAt + 30s;
    // The line with index `line` exists once the size is greater than `line`, so the loop goes on
    // while it is equal or less.
    while (devices[0].receivedLines().size() <= size_t(line) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    QVERIFY(devices[0].receivedLines().size() > size_t(line));
    // Counts from the time the device noted for the line and not from now, so a delay in the
    // polling does not shift the unplug.
    std::this_thread::sleep_until(devices[0].receivedLines()[size_t(line)].at + 500ms);
    devices[0].unplug();
    const CliRun run = finishCli(cli, startedAt);
    VERIFY_RUN(run, 3);
    QVERIFY2(run.errText().contains("went away"), qPrintable(run.errText()));
    const QJsonObject record = onlyLogLine(log);
    QCOMPARE(record.value("status").toString(), status);
    QCOMPARE(record.value("written").toBool(), written);
    // true as the default makes a missing "verified" fail.
    QVERIFY(!record.value("verified").toBool(true));
    // Only in the read-back row had the set reply come in whole before the port went. In the other
    // rows there is none to record, the one cut off in its set reply included.
    QCOMPARE(record.value("setReply").toString(), written ? QStringLiteral("+++@@@AAA=set ok") : QString());
}

void TestCliDevices::shouldFailWhenStandardOutputTakesNothing_data()
{
    QTest::addColumn<QString>("shell"); // $0 is the program
    // Writes to /dev/full fail with ENOSPC, as on a full disk. The program is the last command of
    // the script, so its exit code becomes bash's.
    QTest::newRow("a full disk") << R"("$0" read --json > /dev/full)";
    // `true` ends without reading, so the program writes into a pipe nobody reads. PIPESTATUS, a
    // bash feature, gives the exit code of the program and not that of `true`. A death by SIGPIPE
    // would show as 128 + 13 = 141, not the 6 that is wanted.
    QTest::newRow("a closed pipe") << R"("$0" read | true; exit ${PIPESTATUS[0]})";
}

void TestCliDevices::shouldFailWhenStandardOutputTakesNothing()
{
    QFETCH(QString, shell);
    Devices devices(1);
    QProcess process;
    // With -c, bash takes the first argument after the script as $0. The path passes as an
    // argument and not as part of the script text, so spaces in it do no harm.
    process.start("bash", {"-c", shell, QStringLiteral(QUORVEX_CLI_PATH)});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 6);
    QVERIFY2(process.readAllStandardError().contains("could not be written to standard output"), "no message");
    // The device was read and went back to work all the same.
    QCOMPARE(linesOf(devices[0]).back(), kWorking);
}

void TestCliDevices::shouldTakeOnlyARegularParameterFileOfAtMost1MiB()
{
    Devices devices(1);
    QTemporaryDir folder;
    const QString fifo = folder.filePath("fifo");
    // Opening a FIFO for reading blocks until somebody opens it for writing, and nobody does here:
    // the program has to look at the kind of file before it reads.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QFile big(folder.filePath("big.json"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // Valid JSON of 16 bytes followed by 1 MiB of spaces, which JSON allows. Its size, 1048592
    // bytes, is the only reason to refuse it.
    big.write(R"({"timeout": "5"})" + QByteArray(1024 * 1024, ' '));
    big.close();
    const QList<QPair<QString, QString>> cases = {
        {"/dev/zero", "not a regular file"}, {fifo, "not a regular file"}, {big.fileName(), "larger than 1 MiB"}};
    for (const auto &[file, says] : cases) {
        // The shorter limit of 10 s matters for /dev/zero, which has no end, and for the FIFO: a
        // program that hangs on them is reported as not ended.
        const CliRun run = runCli({"write", "--from", file}, 10000);
        VERIFY_RUN(run, 2);
        QVERIFY2(run.errText().contains(says), qPrintable(run.errText()));
    }
    QVERIFY(devices[0].receivedBytes().empty());
}

void TestCliDevices::shouldWriteEachPortItsOwnResultOfAReadOfSeveral()
{
    Devices devices(2);
    QVERIFY(devices[0].setParameters(someParameters()));
    const CliRun read = runCli({"read", "-p", "unit-1", "-p", "unit-2", "--json"});
    VERIFY_RUN(read, 0);
    // The values are swapped, so that each device now holds what the file has for the other. A
    // write that changes nothing would leave both wrong.
    QVERIFY(devices[0].setParameters(defaultParameters()));
    QVERIFY(devices[1].setParameters(someParameters()));
    QTemporaryDir folder;
    // The ports come in the reverse order of the read. Results matched by position instead of by
    // name would leave each device with the other's values.
    QStringList args = {"write", "-p", "unit-2", "-p", "unit-1"};
    QVERIFY(addParameterFile(args, folder, read.out));
    const CliRun write = runCli(args);
    VERIFY_RUN(write, 0);
    QCOMPARE(devices[0].parameters(), someParameters());
    QCOMPARE(devices[1].parameters(), defaultParameters());
    // A port the file has no result for is refused before anything is sent.
    devices[0].clearRecords();
    // COM1 is the same device as unit-1, but the file's results are called unit-1 and unit-2, as
    // the read was asked for them. The match goes by the name as written.
    const CliRun other = runCli({"write", "-p", "COM1", "--from", folder.filePath("unit.json")});
    VERIFY_RUN(other, 2);
    QVERIFY2(other.errText().contains("none for port COM1"), qPrintable(other.errText()));
    QVERIFY(devices[0].receivedBytes().empty());
}

void TestCliDevices::shouldShowControlCharactersFromTheDeviceEscaped()
{
    Devices devices(1);
    devices[0].setOverride([](const std::string &line) -> std::optional<Reply> {
        // The version is free text from the device, so this reply can hold anything: here a
        // sequence that sets a terminal's title and one that clears the screen.
        if (line == kVersionLine)
            return Reply {{"\x1b]0;owned\x07\x1b[2JV1.20\r\n", 0ms}};
        return std::nullopt;
    });
    const CliRun text = runCli({"read"});
    VERIFY_RUN(text, 0);
    QVERIFY2(!text.out.contains('\x1b') && !text.out.contains('\x07'), text.out.constData());
    QVERIFY2(text.out.contains("version      \\x1b]0;owned\\x07\\x1b[2JV1.20\n"), text.out.constData());
    // JSON escapes them its own way.
    const CliRun json = runCli({"read", "-j"});
    VERIFY_RUN(json, 0);
    // After parsing, the value equals the device's bytes again: a program that reads the JSON gets
    // the real text, not the backslash form made for the screen.
    QCOMPARE(jsonObjectOf(json).value("version").toString(), QStringLiteral("\x1b]0;owned\x07\x1b[2JV1.20"));
}

void TestCliDevices::shouldPrintTheSetLineOfADryRunWithoutOpeningAPort()
{
    Devices devices(1);
    const CliRun text = runCli({"write", "--dry-run", "-p", "unit-1", "--set", "com2.baud=19200", "--set", "timeout=5"});
    VERIFY_RUN(text, 0);
    // A star stands for each field the user did not name. Their current values are unknown,
    // because a dry run does not ask the device. com2.baud is the third field, timeout the ninth.
    QCOMPARE(text.out, QStringLiteral("unit-1 (%1): +++@@@AAA=*,*,19200,*,*,*,*,*,5,*\n").arg(qtext(devices[0].terminalPath())).toUtf8());
    const CliRun json = runCli({"write", "--dry-run", "--json", "--set", "interval=7"});
    VERIFY_RUN(json, 0);
    // The set line in the JSON has no CR LF, and the nine stars before the 7 show that interval is
    // the last field.
    QCOMPARE(jsonObjectOf(json).value("set_line").toString(), QStringLiteral("+++@@@AAA=*,*,*,*,*,*,*,*,*,7"));
    // A bad value is still refused.
    VERIFY_RUN(runCli({"write", "--dry-run", "--set", "timeout=10001"}), 2);
    QTest::qWait(50);
    QVERIFY(devices[0].receivedBytes().empty());
}

void TestCliDevices::shouldTraceEveryLineWithItsTime()
{
    Devices devices(1);
    const CliRun run = runCli({"read", "--trace", "-p", "unit-1"});
    VERIFY_RUN(run, 0);
    const QString err = run.errText();
    // Matches one trace line: a UTC time with milliseconds, the port as the user named it, > for
    // sent or < for received, and the text. The multiline option makes ^ and $ fit each line,
    // since stderr comes as one string.
    const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z unit-1 ([<>]) (.*)$",
                                   QRegularExpression::MultilineOption);
    QStringList sent, received;
    for (QRegularExpressionMatchIterator it = stamp.globalMatch(err); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        (m.captured(1) == ">" ? sent : received) << m.captured(2);
    }
    // The trace escapes the line ends too, which shows that a line was sent with both CR and LF.
    QCOMPARE(sent, (QStringList {"+++@@@AAA=setting\\x0d\\x0a", "+++@@@AAA=Ver\\x0d\\x0a", "+++@@@AAA=?\\x0d\\x0a",
                                 "+++@@@AAA=working\\x0d\\x0a"}));
    // One reply for each line sent, the working line included. Index 1 answers the version line.
    QCOMPARE(received.size(), 4);
    QCOMPARE(received[1], QStringLiteral("V1.20\\x0d\\x0a"));
    // The results stay on stdout.
    QVERIFY(run.out.startsWith("unit-1 ("));
}

void TestCliDevices::shouldSendWithJsonAfterAWait()
{
    Devices devices(1);
    // The short options -w, -j and -p stand for --wait, --json and --port.
    const CliRun run = runCli({"send", "-w", "5", "-j", "-p", "unit-1", "+++@@@AAA=Ver"});
    VERIFY_RUN(run, 0);
    const QJsonObject result = jsonObjectOf(run);
    QCOMPARE(result.value("port").toString(), QStringLiteral("unit-1"));
    // The reply keeps its CR LF in the JSON, as it does in the plain output of send.
    QCOMPARE(result.value("reply").toString(), QStringLiteral("V1.20\r\n"));
}

void TestCliDevices::shouldCompleteCommandsOptionsFieldsAndPresentPorts_data()
{
    QTest::addColumn<QString>("words"); // the command line so far, the last word being completed
    QTest::addColumn<QStringList>("offered"); // the first ones offered
    QTest::newRow("a command") << "quorvex-cli wr" << QStringList {"write"};
    QTest::newRow("an option of write") << "quorvex-cli write --dr" << QStringList {"--dry-run"};
    QTest::newRow("a field after --set") << "quorvex-cli write --set com2.p" << QStringList {"com2.parity="};
    QTest::newRow("a present port") << "quorvex-cli read -p COM" << QStringList {"COM1", "COM2"};
}

void TestCliDevices::shouldCompleteCommandsOptionsFieldsAndPresentPorts()
{
    QFETCH(QString, words);
    Devices devices(2);
    // The completion asks the installed program for the ports: the one built here.
    const QString script = QStringLiteral(
        "PATH=%1:$PATH; source %2; COMP_WORDS=(%3); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _quorvex_cli; "
        "printf '%s\\n' \"${COMPREPLY[@]}\"")
                               .arg(QFileInfo(QStringLiteral(QUORVEX_CLI_PATH)).absolutePath(),
                                    QStringLiteral(QUORVEX_CLI_COMPLETION), words);
    QProcess bash;
    bash.start("bash", {"-c", script});
    QVERIFY(bash.waitForFinished(30000));
    const QStringList got = QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The ports past the test's own (the machine's serial ports) may follow.
    QFETCH(QStringList, offered);
    // mid() returns what there is when fewer were offered, so too short a list fails the
    // comparison and does not run out of range.
    QCOMPARE(got.mid(0, offered.size()), offered);
}

void TestCliDevices::shouldReportARefusingAndASilentDevice_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("says");
    QTest::newRow("refused") << Fault {FaultKind::Refuse, 0} << "refused settings mode";
    QTest::newRow("silent") << Fault {FaultKind::Silent, 0} << "did not answer";
}

void TestCliDevices::shouldReportARefusingAndASilentDevice()
{
    QFETCH(Fault, fault);
    QFETCH(QString, says);
    DeviceOptions options;
    // Both faults stop the exchange at its first line: one device answers with a refusal, the
    // other not at all. The exit code is 4 in both cases, and only the message tells them apart.
    options.fault = fault;
    Devices devices(1, options);
    const CliRun run = runCli({"write", "--set", "timeout=5"});
    VERIFY_RUN(run, 4);
    QVERIFY2(run.errText().contains(says), qPrintable(run.errText()));
    // One attempt, as the window makes; nothing more goes out after a failed handshake.
    QCOMPARE(linesOf(devices[0]), Lines {kEnter});
    // 2 * 200 ms of pauses and 100 * 20 = 2000 ms of waiting make 2400 ms. A run that ends sooner
    // gave up on the reply too early.
    if (fault.kind == FaultKind::Silent) // the exchange's full wait for a reply
        QVERIFY2(run.elapsedMs >= 2 * kPauseMs + 100 * 20, qPrintable(QString::number(run.elapsedMs)));
}

void TestCliDevices::shouldWriteAgainAReadBackThatDiffersUnderRetries_data()
{
    QTest::addColumn<int>("retries");
    // With this, the set lines sent come to the smaller of `lost` and `retries`, plus one. Two
    // retries and 100 lost give 3, one retry and one lost give 2. The run ends with 5 when `lost`
    // is greater than `retries`.
    QTest::addColumn<int>("lost");     // set lines the device answers "set ok" to and does not keep
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("tries");    // set lines sent
    QTest::newRow("kept at once") << 3 << 0 << 0 << 1;
    QTest::newRow("kept at the second, one retry") << 1 << 1 << 0 << 2;
    QTest::newRow("kept at the second, no retry") << 0 << 1 << 5 << 1;
    QTest::newRow("never kept, two retries") << 2 << 100 << 5 << 3;
}

void TestCliDevices::shouldWriteAgainAReadBackThatDiffersUnderRetries()
{
    QFETCH(int, retries);
    QFETCH(int, lost);
    QFETCH(int, exitCode);
    QFETCH(int, tries);
    Devices devices(1);
    auto count = std::make_shared<std::atomic<int>>(0);
    devices[0].setOverride([count, lost](const std::string &line) -> std::optional<Reply> {
        // Nine commas mean ten fields, so only set lines reach fetch_add, which returns the count
        // before the increase. With `lost` 1 the first set line sees 0 < 1 and is acknowledged
        // without being kept; the second sees 1 and goes to the normal handling, which stores it.
        // The lost ones are counted as well.
        if (line.starts_with(kCommandPrefix) && std::count(line.begin(), line.end(), ',') == 9
            && count->fetch_add(1) < lost)
            return Reply {{"+++@@@AAA=set ok\r\n", 0ms}};
        return std::nullopt;
    });
    QTemporaryDir folder;
    const QString log = folder.filePath("units.jsonl");
    const CliRun run =
        runCli({"write", "--set", "timeout=500", "--retries", QString::number(retries), "--log", log});
    VERIFY_RUN(run, exitCode);
    // The count is taken in the device, so this does not depend on what the program says about its
    // tries.
    QCOMPARE(count->load(), tries);
    // All in one settings mode: one handshake, one working line.
    QCOMPARE(countOf(linesOf(devices[0]), kEnter), 1);
    QCOMPARE(countOf(linesOf(devices[0]), kWorking), 1);
    const QJsonObject line = onlyLogLine(log);
    // "try" is the number of the last attempt, the one whose read-back the record shows at its top
    // level.
    QCOMPARE(line.value("try").toInt(), tries);
    const QJsonArray retried = line.value("retried").toArray();
    // Every try whose read-back differed and that was sent again.
    QCOMPARE(retried.size(), tries - 1);
    for (int i = 0; i < retried.size(); ++i) {
        const QJsonObject earlier = retried[i].toObject();
        QCOMPARE(earlier.value("try").toInt(), i + 1);
        // Each earlier try keeps its own read-back, here the starting value of 1000, so the record
        // shows what went wrong before a later success.
        QCOMPARE(earlier.value("readBack").toObject().value("timeout").toString(), QStringLiteral("1000"));
        QVERIFY2(earlier.value("differs").toString().contains("timeout: wrote 500, reads 1000"),
                 qPrintable(earlier.value("differs").toString()));
    }
    QCOMPARE(line.value("readBack").toObject().value("timeout").toString(),
             exitCode == 0 ? QStringLiteral("500") : QStringLiteral("1000"));
    // The number of tries is checked on stderr only where a failure followed more than one: the
    // row with two retries says "(3 tries)".
    if (tries > 1 && exitCode != 0)
        QVERIFY2(run.errText().contains(QStringLiteral("(%1 tries)").arg(tries)), qPrintable(run.errText()));
}

void TestCliDevices::shouldReportACutReplyAsOneAndSendNothingMoreForIt_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<std::string>("cutLine"); // the line whose reply stops short
    // The pieces of the reply, each a text and the delay before it. A single piece without CR LF
    // is a reply whose rest does not come.
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("says");
    // What the device hears after that line: nothing when it did not take
    // settings mode, else the working line (after the connect's own query).
    QTest::addColumn<Lines>("after");

    const QStringList read = {"read"};
    const QStringList waiting = {"write", "--wait", "5", "--set", "timeout=500"};
    // The cut text ends the message's bracket, so the user sees exactly what arrived. After it
    // nothing goes out: the device did not confirm settings mode.
    QTest::newRow("enter-settings reply, the rest never comes")
        << read << kEnter << Reply {{"+++@@@A", 0ms}} << "the enter-settings line: +++@@@A)" << Lines();
    // 100 ms of silence end a frame: the rest is a frame of its own, too late.
    QTest::newRow("enter-settings reply under --wait, the rest 100 ms later")
        << waiting << kEnter << Reply {{"+++@@@A", 0ms}, {"AA=setting ok\r\n", 100ms}}
        << "the enter-settings line: +++@@@A)" << Lines();
    // A cut version does not stop the connect: the query still goes out, and then the working
    // line. The exit code tells of the cut all the same.
    QTest::newRow("version reply") << read << kVersion << Reply {{"V1.2", 0ms}, {"0\r\n", 100ms}}
                                   << "the version line: V1.2)" << Lines {kQuery, kWorking};
    // Ten fields all the same, the last one short: no value may pass for the device's.
    QTest::newRow("parameter reply cut in its last field")
        << read << kQuery << Reply {{"+++@@@AAA=9600,none,9600,none,9600,none,9600,none,1000,1", 0ms}, {"00\r\n", 100ms}}
        << "the query line: +++@@@AAA=9600,none,9600,none,9600,none,9600,none,1000,1)" << Lines {kWorking};
    // The cut line is the set line the program makes from the starting values with timeout 500, so
    // the override must match it byte for byte. No read-back follows, only the working line.
    QTest::newRow("set reply") << QStringList {"write", "--set", "timeout=500"}
                               << std::string("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,500,100\r\n")
                               << Reply {{"+++@@@AAA=se", 0ms}} << "the set line: +++@@@AAA=se)" << Lines {kWorking};
}

void TestCliDevices::shouldReportACutReplyAsOneAndSendNothingMoreForIt()
{
    QFETCH(QStringList, args);
    QFETCH(std::string, cutLine);
    QFETCH(Reply, reply);
    QFETCH(QString, says);
    QFETCH(Lines, after);
    Devices devices(1);
    devices[0].setOverride([cutLine, reply](const std::string &line) -> std::optional<Reply> {
        if (line == cutLine)
            return reply;
        return std::nullopt;
    });
    const CliRun run = runCli(args);
    // Cut replies have an exit code of their own, apart from 4 for a device that refuses or stays
    // silent.
    VERIFY_RUN(run, 8);
    QVERIFY2(run.errText().contains("the device's reply was cut before its line end"), qPrintable(run.errText()));
    QVERIFY2(run.errText().contains(says), qPrintable(run.errText()));
    // The start of a refusal and of a confirmation can look alike, so a cut reply may not be
    // reported as a refusal.
    QVERIFY2(!run.errText().contains("refused"), qPrintable(run.errText()));
    const Lines lines = linesOf(devices[0]);
    // The line once, and no line sent again for it.
    QCOMPARE(countOf(lines, cutLine), 1);
    // The index of the cut line plus one, so the comparison covers everything sent after it and
    // fails on an extra line. The count checked just before makes sure that find() has a hit.
    QCOMPARE(linesFrom(lines, std::size_t(std::find(lines.begin(), lines.end(), cutLine) - lines.begin()) + 1), after);
}

void TestCliDevices::shouldNeverCallAReadDoneWhoseResultLacksAField_data()
{
    QTest::addColumn<std::string>("fields"); // the parameter reply after the command prefix
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::newRow("all ten") << std::string("19200,odd,9600,none,4800,even,230400,none,1500,250") << 0 << QString();
    // "od" looks like "odd" with a letter lost, but the program may not guess: it quotes the text
    // and names the field.
    QTest::newRow("a parity no rule reads") << std::string("19200,od,9600,none,4800,even,230400,none,1500,250") << 4
                                            << "reported com1.parity as \"od\", which is no value of that field";
    // Not each rate outside the table can be carried along: 12000 in the test on unchanged fields
    // is accepted and shown under "raw", while 300 makes the read fail.
    QTest::newRow("a baud rate no rule reads") << std::string("19200,odd,9600,none,4800,even,300,none,1500,250") << 4
                                               << "reported com4.baud as \"300\"";
    QTest::newRow("nine fields") << std::string("19200,odd,9600,none,4800,even,230400,none,1500") << 4
                                 << "did not report its ten parameters";
}

void TestCliDevices::shouldNeverCallAReadDoneWhoseResultLacksAField()
{
    QFETCH(std::string, fields);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    Devices devices(1);
    reportFields(devices[0], fields);
    const CliRun run = runCli({"read", "--json"});
    VERIFY_RUN(run, exitCode);
    const QJsonObject result = jsonObjectOf(run);
    // In the good row `says` is empty, and contains() is true for an empty text, so the check has
    // an effect in the failing rows only.
    QVERIFY2(run.errText().contains(says), qPrintable(run.errText()));
    if (exitCode != 0) {
        // Nothing that could pass for the device's values, and the device back at its work.
        QVERIFY(!result.contains("parameters"));
        QCOMPARE(linesOf(devices[0]).back(), kWorking);
        return;
    }
    const QJsonObject parameters = result.value("parameters").toObject();
    // The number and the texts together: ten keys with an empty value among them would still be a
    // result that lacks a field.
    QCOMPARE(parameters.size(), 10);
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        QVERIFY2(!it.value().toString().isEmpty(), qPrintable(it.key()));
}

void TestCliDevices::shouldSayWhyAPortCannotBeOpened()
{
    Devices devices(1);
    {
        // Lives in a block of its own, so the port is free again before the next cases run.
        const ForeignHold holder(devices[0].terminalPath());
        QVERIFY(holder.isValid());
        const CliRun held = runCli({"read", "--port", "COM1"});
        VERIFY_RUN(held, 3);
        QVERIFY2(held.errText().contains("held by another program"), qPrintable(held.errText()));
    }

    const CliRun absent = runCli({"read", "--port", "COM9"});
    VERIFY_RUN(absent, 3);
    QVERIFY2(absent.errText().contains("no port COM9"), qPrintable(absent.errText()));
    // A selector by identity that matches nothing is absent the same way.
    for (const QString &selector : {QStringLiteral("serial=quorvex-none"), QStringLiteral("usb=9-9.9")}) {
        const CliRun unmatched = runCli({"read", "--port", selector});
        VERIFY_RUN(unmatched, 3);
        QVERIFY2(unmatched.errText().contains(selector + ": no port " + selector + " is present (quorvex-cli ports lists them)"),
                 qPrintable(unmatched.errText()));
    }
    // A path under /dev is reported as absent, with other words than an unknown COM number or
    // name, but with the same exit code.
    const CliRun gone = runCli({"read", "--port", "/dev/quorvex-no-such-port"});
    VERIFY_RUN(gone, 3);
    QVERIFY2(gone.errText().contains("absent"), qPrintable(gone.errText()));
    // A device that is no terminal refuses the line settings: the system's own
    // words (the program keeps the C locale) and code.
    const CliRun refused = runCli({"read", "--port", "/dev/null"});
    VERIFY_RUN(refused, 3);
    // /dev/null opens without trouble but is no terminal, so the first terminal call on it fails
    // with ENOTTY. The number comes from the system's header, as it may differ between platforms.
    const QString refusal =
        QStringLiteral("its line settings were refused: Inappropriate ioctl for device, error %1)").arg(ENOTTY);
    QVERIFY2(refused.errText().contains(refusal), qPrintable(refused.errText()));
    // Covers all the runs above, the one against the held port included: being refused a port must
    // not leave bytes on it.
    QVERIFY(devices[0].receivedBytes().empty());
}

void TestCliDevices::shouldGiveTheDialoutAdviceWithoutRights()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to run the program as a user without rights to the terminal");
    Devices devices(1);
    // The terminal belongs to root (mode 0620, group tty): an ordinary user
    // outside that group may not open it, as a user outside dialout an adapter.
    // Run from a folder that user may enter: the build tree may lie in a private one.
    QTemporaryDir reachable(QDir::tempPath() + QStringLiteral("/quorvex-cli-XXXXXX"));
    // QTemporaryDir makes its folder for the owner alone, which is why the permissions are widened
    // below, for the folder as well as for the program.
    QVERIFY(reachable.isValid());
    const QString program = reachable.filePath(QStringLiteral("quorvex-cli"));
    QVERIFY(QFile::copy(QStringLiteral(QUORVEX_CLI_PATH), program));
    const QFileDevice::Permissions everyoneRuns = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(reachable.path(), everyoneRuns));
    QVERIFY(QFile::setPermissions(program, everyoneRuns));
    QProcess cli;
    // A sanitizer's suppressions file (ThreadSanitizer runs) must be readable by that user too.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString tsanOptions = environment.value(QStringLiteral("TSAN_OPTIONS"));
    // Takes the path up to the next colon, which separates the options in this variable.
    const QRegularExpressionMatch suppressions
        = QRegularExpression(QStringLiteral("suppressions=([^:]+)")).match(tsanOptions);
    if (suppressions.hasMatch()) {
        const QString copy = reachable.filePath(QStringLiteral("tsan.supp"));
        QVERIFY(QFile::copy(suppressions.captured(1), copy));
        QVERIFY(QFile::setPermissions(copy, everyoneRuns));
        // Replaces just the path, by its position in the string, so the other options stay as they
        // are. The positions still fit because tsanOptions has not changed since the match.
        tsanOptions.replace(suppressions.capturedStart(1), suppressions.capturedLength(1), copy);
        environment.insert(QStringLiteral("TSAN_OPTIONS"), tsanOptions);
    }
    cli.setProcessEnvironment(environment);
    cli.setProgram(program);
    cli.setWorkingDirectory(reachable.path());
    cli.setArguments({"read", "--port", qtext(devices[0].terminalPath())});
    // Runs in the child between fork and exec, so root's rights are dropped there alone and the
    // test keeps its own. Only plain system calls belong here.
    cli.setChildProcessModifier([] {
        constexpr gid_t kNogroup = 65534;
        constexpr uid_t kNobody = 65534;
        // The order matters: setuid comes last, since without root the groups can no longer be
        // changed. The supplementary groups are cleared because one of them might give access to
        // the terminal. Exit code 99 keeps a failed step apart from the 3 that the test wants.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
            ::_exit(99);
    });
    cli.start();
    QVERIFY(cli.waitForFinished(30000));
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QCOMPARE(cli.exitCode(), 3);
    QVERIFY2(err.contains("no rights to open the port; add your user to the dialout group"), qPrintable(err));
    QVERIFY(devices[0].receivedBytes().empty());
}

void TestCliDevices::shouldCatchADevicePoweredOnDuringTheWait()
{
    // Switched off: the device answers nothing until it is powered, 3 s after the start.
    Devices devices(1, Devices::switchedOff());
    QObject owner;
    const auto startedAt = std::chrono::steady_clock::now();
    QProcess *cli = startCli({"read", "--wait", "12", "--json"}, &owner);
    // A thread of its own, because finishCli keeps the test's thread busy until the program ends.
    std::thread powerOn([&] {
        std::this_thread::sleep_until(startedAt + 3s);
        // The fault goes first, so the device answers from the moment it is powered.
        devices[0].setFault(Fault {});
        devices[0].powerCycle();
    });
    const CliRun run = finishCli(cli, startedAt);
    // Joined before the first check: a failed check returns from the test, and destroying a thread
    // that is still joinable ends the whole program.
    powerOn.join();
    VERIFY_RUN(run, 0);
    QVERIFY(run.elapsedMs >= 3000);
    QCOMPARE(jsonObjectOf(run).value("version").toString(), QStringLiteral("V1.20"));
    const Lines lines = linesOf(devices[0]);
    // At least one enter-settings line went unanswered before the power came, and one was answered
    // after it.
    QVERIFY2(countOf(lines, kEnter) >= 2, "the enter-settings line was not tried again");
    QVERIFY(lines.size() >= 4);
    // The attempts before the power came may vary in number, so only the last four lines are
    // compared: they must form one complete read.
    QCOMPARE(linesFrom(lines, lines.size() - 4), (Lines {kEnter, kVersion, kQuery, kWorking}));
    // stderr is no terminal here: no live line.
    QVERIFY2(!run.errText().contains("waiting"), qPrintable(run.errText()));
}

void TestCliDevices::shouldGiveUpWhenTheWaitRunsOut()
{
    Devices devices(1, Devices::switchedOff());
    const CliRun run = runCli({"read", "--wait", "3"});
    VERIFY_RUN(run, 4);
    QVERIFY2(run.errText().contains("did not answer"), qPrintable(run.errText()));
    QVERIFY(run.elapsedMs >= 3000);
    // The attempt under way when the time is up ends, no new one starts.
    QVERIFY2(run.elapsedMs < 3000 + 2 * (kPauseMs + 2000) + 5000, qPrintable(QString::number(run.elapsedMs)));
    QVERIFY(countOf(linesOf(devices[0]), kEnter) >= 2);
    // The count of enter-settings lines equals the count of all lines, so nothing else was sent to
    // a device that had not answered.
    QCOMPARE(size_t(countOf(linesOf(devices[0]), kEnter)), linesOf(devices[0]).size());
}

void TestCliDevices::shouldWaitForAPulledAdapterAndSayItIsAliveOffATerminal()
{
    // Switched off, then its adapter pulled 1 s into the wait and plugged in
    // again (a new terminal, the device powered) 11.5 s in.
    Devices devices(1, Devices::switchedOff());
    QObject owner;
    const auto startedAt = std::chrono::steady_clock::now();
    // The wait of 25 s leaves time for the return at 11.5 s. The port is given by name, because
    // the terminal's path may be a different one after the return.
    QProcess *cli = startCli({"read", "--port", "unit-1", "--wait", "25", "--json"}, &owner);
    std::thread replug([&] {
        std::this_thread::sleep_until(startedAt + 1s);
        devices[0].unplug();
        // Later than the 10 s after which the program says that it is still waiting, so that
        // notice falls into the time when the port is absent.
        std::this_thread::sleep_until(startedAt + 11500ms);
        devices[0].stop();
        devices[0].setFault(Fault {});
        // A warning and not a QVERIFY, which in this thread would only leave the lambda. The run's
        // exit code then makes the test fail.
        if (!devices[0].start("unit-1"))
            qWarning("the device did not come back");
    });
    const CliRun run = finishCli(cli, startedAt);
    replug.join();
    VERIFY_RUN(run, 0);
    QVERIFY(run.elapsedMs >= 11500);
    const QJsonObject result = jsonObjectOf(run);
    QCOMPARE(result.value("port").toString(), QStringLiteral("unit-1"));
    // terminalPath() is asked after the return, so the result has to name the new terminal and not
    // the one that was pulled.
    QCOMPARE(result.value("path").toString(), qtext(devices[0].terminalPath()));
    const Lines lines = linesOf(devices[0]);
    QVERIFY(lines.size() >= 4);
    QCOMPARE(linesFrom(lines, lines.size() - 4), (Lines {kEnter, kVersion, kQuery, kWorking}));
    // stderr is a pipe here: once in 10 s a whole line, nothing drawn over itself.
    const QString err = run.errText();
    // At 10 s into the wait, 25 - 10 = 15 s are left, or 14 when the notice comes a little late.
    QVERIFY2(QRegularExpression("^quorvex-cli: waiting for settings mode on unit-1 \\(absent\\): 1[45] s left, power the device on now$",
                                QRegularExpression::MultilineOption)
                 .match(err)
                 .hasMatch(),
             qPrintable(err));
    // Once only: the next notice would be due at 20 s, and the device is back long before that.
    QCOMPARE(err.count("waiting for settings mode"), 1);
    QVERIFY(!err.contains('\r') && !err.contains('\x1b'));
}

void TestCliDevices::shouldShowALiveWaitLineOnATerminal()
{
    Devices devices(1, Devices::switchedOff());
    Pty terminal; // stands in for the operator's terminal: the program's stderr
    QVERIFY(terminal.isValid());
    // A local copy that the lambda below refers to; it must live until start() has run the lambda
    // in the child.
    const std::string terminalPath = terminal.terminalPath();
    QProcess cli;
    cli.setProgram(QStringLiteral(QUORVEX_CLI_PATH));
    cli.setArguments({"read", "--wait", "1.5"});
    // QProcess has set up the child's streams before this runs, so dup2 replaces the stderr pipe
    // with the terminal. stdout stays a pipe: the live line has to depend on stderr.
    cli.setChildProcessModifier([&terminalPath] {
        const int fd = ::open(terminalPath.c_str(), O_RDWR | O_NOCTTY);
        if (fd >= 0)
            ::dup2(fd, STDERR_FILENO);
    });
    cli.start();
    std::string shown;
    // Reads while the program runs: a terminal's buffer is small, and a program that writes into a
    // full one would block.
    while (!cli.waitForFinished(10))
        shown += terminal.read(50);
    shown += terminal.read(100);
    QCOMPARE(cli.exitCode(), 4);
    // Drawn over itself with a carriage return, counting down, then taken away
    // before the message.
    QVERIFY2(countOf(shown, "\rwaiting for settings mode on COM1: ") >= 2, shown.c_str());
    // The sequence \x1b[K clears the rest of the line, so a shorter text leaves no remains of a
    // longer one before it.
    QVERIFY2(shown.find("\rwaiting for settings mode on COM1: 1 s left, power the device on now\x1b[K")
                 != std::string::npos,
             shown.c_str());
    const std::size_t message = shown.find("quorvex-cli: COM1: the device did not answer within 1.5 s");
    QVERIFY2(message != std::string::npos && message > 0, shown.c_str());
    // Before the message, the last clearing of the line must come after the last drawing of it.
    // When no clearing is found, lastAt gives -1, and the comparison fails as it should.
    QVERIFY(lastAt(shown, "\r\x1b[K", message) > lastAt(shown, "left, power", message));
}

void TestCliDevices::shouldWriteFourDevicesAtTheSameTime()
{
    Devices devices(4);
    // Four ports named in three ways: by COM number, by name and by the path of the terminal.
    const CliRun run = runCli({"write", "--port", "COM1", "--port", "COM2", "--port", "unit-3", "--port",
                               qtext(devices[3].terminalPath()), "--set", "timeout=777", "--json"});
    VERIFY_RUN(run, 0);
    const QJsonArray results = QJsonDocument::fromJson(run.out).array();
    QCOMPARE(results.size(), 4);
    // Starts at the clock's zero and the other at its maximum, so the first device replaces both.
    Clock::time_point latestFirstLine {};
    Clock::time_point earliestLastLine = Clock::time_point::max();
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(devices[i].parameters()[8], std::string("777"));
        // The results come in the order of the --port options, whichever device was done first.
        QCOMPARE(results[i].toObject().value("path").toString(), qtext(devices[i].terminalPath()));
        const std::vector<ReceivedLine> lines = devices[i].receivedLines();
        QCOMPARE(lines.size(), size_t(6));
        // After the loop these hold the latest start and the earliest end. Were the devices
        // written one by one, the fourth would get its first line after the first had its last,
        // and the comparison below would fail.
        latestFirstLine = std::max(latestFirstLine, lines.front().at);
        earliestLastLine = std::min(earliestLastLine, lines.back().at);
    }
    // All at once: every device had its first line before any had its last.
    QVERIFY(latestFirstLine < earliestLastLine);
    // The summary goes to stderr, so stdout stays one JSON array.
    QVERIFY2(run.errText().contains("4 ports: 4 done"), qPrintable(run.errText()));
}

void TestCliDevices::shouldSendAFreeLineAndPrintItsReply()
{
    Devices devices(1);
    const CliRun run = runCli({"send", "+++@@@AAA=Ver"});
    VERIFY_RUN(run, 0);
    // The reply as the device sent it, with its own CR LF and nothing added, so that it can be
    // piped on.
    QCOMPARE(run.out, QByteArray("V1.20\r\n"));
    // The connect first, as the window's send button does; then the line with CR LF.
    QCOMPARE(linesOf(devices[0]), (Lines {kEnter, kVersion, kQuery, kVersion}));
    // The device stays in settings mode, as the window leaves it connected.
    QCOMPARE(devices[0].mode(), DeviceMode::Settings);
}

void TestCliDevices::shouldSendNonAsciiTextAsGbk()
{
    Devices devices(1);
    // The limit of 300 ms shortens the test, because the device does not answer a line it does not
    // know.
    const CliRun run = runCli({"send", "--reply-ms", "300", QString::fromUtf8("设置")});
    VERIFY_RUN(run, 4);
    QVERIFY2(run.errText().contains("no reply within 300 ms"), qPrintable(run.errText()));
    QVERIFY(run.out.isEmpty());
    // Two bytes for each of the two characters, C9 E8 and D6 C3, then CR LF. In UTF-8 it would be
    // three bytes each.
    QCOMPARE(linesOf(devices[0]).back(), std::string("\xC9\xE8\xD6\xC3\r\n"));
}

// The main function without a GUI application, so the tests run on a machine without a display.
// The moc file included after it is needed because the class with Q_OBJECT stands in a source file
// and not in a header.
QTEST_GUILESS_MAIN(TestCliDevices)
#include "tst_cli_devices.moc"
