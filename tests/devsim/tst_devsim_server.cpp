// The simulated device behind its pseudo-terminal, seen from the terminal end as
// the settings tool sees it: answers and records, pacing at the line's speed,
// the timed fault modes, run-time changes, reopening the terminal end, unplugging,
// virtual-port links, and the quorvex-devsim program with its signals and keys.

#include "devsim/device_server.h"
#include "devsim/virtual_port.h"
#include "support/terminal_numbers.h"
#include "support/test_printing.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace quorvex::devsim;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(quorvex::devsim::Fault)

// What XDG_RUNTIME_DIR names in the rows that offer no virtual port.
enum class RuntimeFolder { Relative, OpenToOthers, PlainFile, OtherUsers };
Q_DECLARE_METATYPE(RuntimeFolder)

namespace {

constexpr char kEnter[] = "+++@@@AAA=setting\r\n";
constexpr char kVersion[] = "+++@@@AAA=Ver\r\n";
constexpr char kQuery[] = "+++@@@AAA=?\r\n";
constexpr char kWorking[] = "+++@@@AAA=working\r\n";
constexpr auto kReplyTimeout = 2s;
constexpr auto kNoReplyWait = 300ms; // how long "no answer" is watched for

struct Chunk {
    std::string bytes;
    Clock::time_point at;
};

// The tool's side of the pseudo-terminal, opened and read the way a serial port is.
class TerminalEnd {
public:
    explicit TerminalEnd(const std::string &path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~TerminalEnd() { close(); }
    TerminalEnd(const TerminalEnd &) = delete;
    TerminalEnd &operator=(const TerminalEnd &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    bool write(std::string_view bytes) { return ::write(fd_, bytes.data(), bytes.size()) == ssize_t(bytes.size()); }

    // Reads until `done` holds for everything read so far, or until `timeout` has passed.
    std::string readUntil(const std::function<bool(const std::string &)> &done, std::chrono::milliseconds timeout,
                          std::vector<Chunk> *chunks = nullptr)
    {
        std::string all;
        const Clock::time_point deadline = Clock::now() + timeout;
        while (!done(all)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms)
                break;
            pollfd p {fd_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count()) + 1) <= 0)
                continue;
            if (!(p.revents & POLLIN)) { // hung up: the device end is gone
                QTest::qSleep(1);
                continue;
            }
            char buf[512];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0)
                continue;
            all.append(buf, std::size_t(n));
            if (chunks)
                chunks->push_back({std::string(buf, std::size_t(n)), Clock::now()});
        }
        return all;
    }
    std::string readLine(std::chrono::milliseconds timeout = kReplyTimeout)
    {
        return readUntil([](const std::string &b) { return b.ends_with("\r\n"); }, timeout);
    }
    std::string readFor(std::chrono::milliseconds period)
    {
        return readUntil([](const std::string &) { return false; }, period);
    }

private:
    int fd_ = -1;
};

ServerOptions demoOptions()
{
    ServerOptions options;
    options.device.demo = true;
    return options;
}

std::chrono::milliseconds msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from);
}

std::chrono::nanoseconds processCpuTime()
{
    timespec ts {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

std::string linkTarget(const std::string &linkPath)
{
    char target[4096];
    const ssize_t n = ::readlink(linkPath.c_str(), target, sizeof target);
    return n < 0 ? std::string() : std::string(target, std::size_t(n));
}

bool linkExists(const std::string &linkPath)
{
    struct stat st {};
    return ::lstat(linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Whether the folder holds no entry at all (nothing left behind).
bool isEmptyFolder(const std::string &folder)
{
    return QDir(QString::fromStdString(folder)).isEmpty(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

// A pseudo-terminal with its fresh (cooked) settings, to be a program's own
// terminal as a shell's window is; the test holds the controlling end.
class Keyboard {
public:
    Keyboard() : controller_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        char name[128];
        if (controller_ >= 0 && ::grantpt(controller_) == 0 && ::unlockpt(controller_) == 0
            && ::ptsname_r(controller_, name, sizeof name) == 0)
            path_ = name;
    }
    ~Keyboard()
    {
        if (controller_ >= 0)
            ::close(controller_);
    }
    Keyboard(const Keyboard &) = delete;
    Keyboard &operator=(const Keyboard &) = delete;

    bool isValid() const { return !path_.isEmpty(); }
    bool press(char key) { return ::write(controller_, &key, 1) == 1; }
    // Whether the terminal reads whole lines and echoes them (a shell's default).
    bool isCooked() const
    {
        termios t {};
        return ::tcgetattr(controller_, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
    }
    // Makes the terminal the controlling terminal and standard input of `program`,
    // in a session of its own whose foreground the program is.
    void attachTo(QProcess &program) const
    {
        const QByteArray path = path_; // copied now: the child may not allocate
        program.setChildProcessModifier([path] {
            ::setsid();
            const int fd = ::open(path.constData(), O_RDWR);
            if (fd >= 0) {
                ::ioctl(fd, TIOCSCTTY, 0);
                ::dup2(fd, STDIN_FILENO);
                ::close(fd);
            }
        });
    }

private:
    int controller_ = -1;
    QByteArray path_;
};

} // namespace

class TestDevsimServer : public QObject {
    Q_OBJECT

private slots:
    void answersAndRecordsTheExchange();
    void pacesRepliesAtLineSpeed();
    void timedFaultsDelayTheBytes_data();
    void timedFaultsDelayTheBytes();
    void keepsServingWhileTheTerminalEndIsReopened();
    void powerCycleAndFaultChangesTakeEffectAtRunTime();
    void overrideScriptsOrSilencesAnswers();
    void unplugHangsUpTheTerminalEnd();
    void offersAndWithdrawsAVirtualPort();
    void offersNoPortOutsideTheUsersOwnRuntimeFolder_data();
    void offersNoPortOutsideTheUsersOwnRuntimeFolder();
    void programOffersItsPortUntilSignalled_data();
    void programOffersItsPortUntilSignalled();
    void programPowerCyclesOnSigusr1();
    void programPowerCyclesOnAKeyInItsTerminal();
    void programRejectsBadArguments_data();
    void programRejectsBadArguments();
};

void TestDevsimServer::answersAndRecordsTheExchange()
{
    DeviceServer server(demoOptions());
    QVERIFY(server.start());
    QVERIFY(server.terminalPath().starts_with("/dev/pts/"));
    QVERIFY(server.linkPath().empty());
    TerminalEnd terminal(server.terminalPath());
    QVERIFY(terminal.isOpen());

    QVERIFY(terminal.write(kEnter));
    QCOMPARE(terminal.readLine(), std::string(kSettingsAcceptedReply));
    QCOMPARE(server.mode(), DeviceMode::Settings);
    const std::string setLine = "+++@@@AAA=115200,even,9600,none,9600,none,1200,odd,0,10000\r\n";
    QVERIFY(terminal.write(setLine));
    QCOMPARE(terminal.readLine(), std::string(kSetAcceptedReply));
    QCOMPARE(joinParameters(server.parameters()), "115200,even,9600,none,9600,none,1200,odd,0,10000");

    // A reply is on record by the time its last byte can be read: no waiting for it.
    const std::vector<ReceivedLine> lines = server.receivedLines();
    const std::vector<SentReply> replies = server.sentReplies();
    QCOMPARE(lines.size(), size_t(2));
    QCOMPARE(replies.size(), size_t(2));
    QCOMPARE(lines[0].line, std::string(kEnter));
    QCOMPARE(lines[1].line, setLine);
    QCOMPARE(replies[0].bytes, std::string(kSettingsAcceptedReply));
    QCOMPARE(replies[1].bytes, std::string(kSetAcceptedReply));
    QCOMPARE(server.receivedBytes(), kEnter + setLine);
    for (size_t i = 0; i < 2; ++i) {
        QVERIFY(lines[i].at <= replies[i].firstByteAt);
        QVERIFY(replies[i].firstByteAt <= replies[i].lastByteAt);
    }
    QVERIFY(replies[0].lastByteAt <= lines[1].at);

    // Parameters changed from outside show in the next query.
    Parameters values = defaultParameters();
    values[0] = "230400";
    QVERIFY(server.setParameters(values));
    values[1] = "NONE";
    QVERIFY(!server.setParameters(values));
    QVERIFY(terminal.write(kQuery));
    QCOMPARE(terminal.readLine(), "+++@@@AAA=230400,none,9600,none,9600,none,9600,none,1000,100\r\n");
    QCOMPARE(server.sentReplies().size(), size_t(3));

    // Nothing of the exchange above comes on record after this.
    server.clearRecords();
    QVERIFY(server.receivedLines().empty());
    QVERIFY(server.sentReplies().empty());
    QVERIFY(server.receivedBytes().empty());
}

void TestDevsimServer::pacesRepliesAtLineSpeed()
{
    DeviceServer server(demoOptions());
    const std::string sixty = std::string(58, 'x') + "\r\n";
    server.setOverride([&sixty](const std::string &) { return Reply {{sixty, 0ms}}; });
    QVERIFY(server.start());
    TerminalEnd terminal(server.terminalPath());

    std::vector<Chunk> chunks;
    const Clock::time_point sent = Clock::now();
    QVERIFY(terminal.write("go\r\n"));
    QCOMPARE(terminal.readUntil([](const std::string &b) { return b.size() >= 60; }, 3s, &chunks), sixty);

    // 59 byte times (1.0417 ms each) lie between the first and the last byte.
    const auto span = msBetween(chunks.front().at, chunks.back().at);
    QVERIFY2(span >= 55ms, qPrintable(QString::number(span.count())));
    QVERIFY2(span < 2000ms, qPrintable(QString::number(span.count())));
    QVERIFY(msBetween(sent, chunks.back().at) >= 60ms);

    QCOMPARE(server.sentReplies().size(), size_t(1));
    const SentReply reply = server.sentReplies().front();
    // The first byte may leave a little late (the serving thread is scheduled like
    // any other); the last one never leaves before its own deadline.
    QVERIFY2(msBetween(reply.firstByteAt, reply.lastByteAt) >= 55ms,
             qPrintable(QString::number(msBetween(reply.firstByteAt, reply.lastByteAt).count())));
    QVERIFY(server.receivedLines().front().at <= reply.firstByteAt);
}

void TestDevsimServer::timedFaultsDelayTheBytes_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("minFirstByteMs"); // after the line was written
    QTest::addColumn<int>("minSpanMs");      // from the first to the last byte

    QTest::newRow("slow") << Fault {FaultKind::Slow, 250} << 250 << 5;
    QTest::newRow("split") << Fault {FaultKind::Split, 250} << 0 << 250;
}

void TestDevsimServer::timedFaultsDelayTheBytes()
{
    QFETCH(Fault, fault);
    QFETCH(int, minFirstByteMs);
    QFETCH(int, minSpanMs);

    ServerOptions options = demoOptions();
    options.device.fault = fault;
    DeviceServer server(options);
    QVERIFY(server.start());
    TerminalEnd terminal(server.terminalPath());

    std::vector<Chunk> chunks;
    const Clock::time_point sent = Clock::now();
    QVERIFY(terminal.write(kEnter));
    QCOMPARE(terminal.readUntil([](const std::string &b) { return b.ends_with("\r\n"); }, 3s, &chunks),
             std::string(kSettingsAcceptedReply));
    QVERIFY(msBetween(sent, chunks.front().at) >= std::chrono::milliseconds(minFirstByteMs));
    QVERIFY(msBetween(chunks.front().at, chunks.back().at) >= std::chrono::milliseconds(minSpanMs));
    QVERIFY(msBetween(sent, chunks.back().at) < 3s);
}

void TestDevsimServer::keepsServingWhileTheTerminalEndIsReopened()
{
    DeviceServer server(demoOptions());
    QVERIFY(server.start());
    {
        TerminalEnd terminal(server.terminalPath());
        QVERIFY(terminal.write(kEnter));
        QCOMPARE(terminal.readLine(), std::string(kSettingsAcceptedReply));
    }
    const std::string startValues = "+++@@@AAA=9600,none,9600,none,9600,none,9600,none,1000,100\r\n";
    for (int round = 0; round < 5; ++round) {
        QTest::qSleep(20); // nobody holds the terminal end meanwhile
        TerminalEnd terminal(server.terminalPath());
        QVERIFY(terminal.isOpen());
        QVERIFY(terminal.write(kQuery));
        QCOMPARE(terminal.readLine(), startValues);
    }

    // With the terminal end closed the device end polls as hung up at once;
    // the server must pause between tries instead of spinning a core.
    const std::chrono::nanoseconds cpuBefore = processCpuTime();
    const Clock::time_point wallBefore = Clock::now();
    QTest::qSleep(300);
    const auto cpu = processCpuTime() - cpuBefore;
    const auto wall = Clock::now() - wallBefore;
    QVERIFY2(cpu < wall / 2, qPrintable(QStringLiteral("%1 ms of CPU in %2 ms")
                                            .arg(std::chrono::duration_cast<std::chrono::milliseconds>(cpu).count())
                                            .arg(std::chrono::duration_cast<std::chrono::milliseconds>(wall).count())));

    // A reply sent while the terminal end is closed waits in its queue for the next open.
    TerminalEnd terminal(server.terminalPath());
    QVERIFY(terminal.write(kVersion));
    terminal.close();
    QTRY_COMPARE_WITH_TIMEOUT(server.sentReplies().size(), size_t(7), 2000);
    TerminalEnd again(server.terminalPath());
    QCOMPARE(again.readLine(), std::string(kVersionReply));
}

void TestDevsimServer::powerCycleAndFaultChangesTakeEffectAtRunTime()
{
    ServerOptions options;
    options.device.settingsWindow = 60s;
    DeviceServer server(options);
    QVERIFY(server.start());
    TerminalEnd terminal(server.terminalPath());

    QVERIFY(terminal.write(kEnter));
    QCOMPARE(terminal.readLine(), std::string(kSettingsAcceptedReply));
    QVERIFY(terminal.write(kWorking));
    QCOMPARE(terminal.readLine(), std::string(kWorkingReply));
    QCOMPARE(server.mode(), DeviceMode::NormalWork);
    QVERIFY(terminal.write(kEnter));
    QCOMPARE(terminal.readFor(kNoReplyWait), std::string());

    server.powerCycle();
    QVERIFY(terminal.write(kEnter));
    QCOMPARE(terminal.readLine(), std::string(kSettingsAcceptedReply));

    server.setFault({FaultKind::Silent});
    QVERIFY(terminal.write(kQuery));
    QCOMPARE(terminal.readFor(kNoReplyWait), std::string());
    server.setFault({FaultKind::Echo});
    QVERIFY(terminal.write(kQuery));
    QCOMPARE(terminal.readLine(), std::string(kQuery));
    server.setFault({});
    QVERIFY(terminal.write(kVersion));
    QCOMPARE(terminal.readLine(), std::string(kVersionReply));

    // Power lost in the middle of a reply cuts it off.
    server.setFault({FaultKind::Long});
    QVERIFY(terminal.write(kQuery));
    const std::string head = terminal.readUntil([](const std::string &b) { return b.size() >= 20; }, kReplyTimeout);
    server.powerCycle();
    const std::string rest = terminal.readFor(kNoReplyWait);
    QVERIFY(head.size() >= 20);
    QVERIFY(head.size() + rest.size() < std::size_t(kLongReplyBytes));
    QCOMPARE(server.mode(), DeviceMode::NormalWork);
}

void TestDevsimServer::overrideScriptsOrSilencesAnswers()
{
    DeviceServer server(demoOptions());
    server.setOverride([](const std::string &line) -> std::optional<Reply> {
        if (line == kVersion)
            return Reply {{"V9", 0ms}, {"\r\n", 150ms}};
        if (line == kWorking)
            return Reply(); // no answer, and the device stays in settings mode
        return std::nullopt;
    });
    QVERIFY(server.start());
    TerminalEnd terminal(server.terminalPath());

    QVERIFY(terminal.write(kEnter));
    QCOMPARE(terminal.readLine(), std::string(kSettingsAcceptedReply));
    std::vector<Chunk> chunks;
    QVERIFY(terminal.write(kVersion));
    QCOMPARE(terminal.readUntil([](const std::string &b) { return b.ends_with("\r\n"); }, kReplyTimeout, &chunks),
             "V9\r\n");
    QVERIFY(msBetween(chunks.front().at, chunks.back().at) >= 150ms);
    QVERIFY(terminal.write(kWorking));
    QCOMPARE(terminal.readFor(kNoReplyWait), std::string());
    QCOMPARE(server.mode(), DeviceMode::Settings);

    server.setOverride({});
    QVERIFY(terminal.write(kVersion));
    QCOMPARE(terminal.readLine(), std::string(kVersionReply));
    QCOMPARE(server.receivedLines().size(), size_t(4)); // overridden lines are recorded too
}

void TestDevsimServer::unplugHangsUpTheTerminalEnd()
{
    DeviceServer server(demoOptions());
    QVERIFY(server.start("unplugged adapter"));
    const std::string link = server.linkPath();
    QVERIFY(linkExists(link));
    TerminalEnd terminal(server.terminalPath());
    QVERIFY(terminal.write(kEnter));
    QCOMPARE(terminal.readLine(), std::string(kSettingsAcceptedReply));

    server.unplug();
    QVERIFY(!linkExists(link));
    QVERIFY(server.linkPath().empty());
    // The terminal end hangs up at once, and nothing answers any more.
    pollfd p {terminal.fd(), POLLIN, 0};
    QVERIFY(::poll(&p, 1, 1000) == 1);
    QVERIFY(p.revents & POLLHUP);
    terminal.write(kQuery); // may fail now
    QCOMPARE(terminal.readFor(kNoReplyWait), std::string());
    QCOMPARE(server.receivedLines().size(), size_t(1));

    server.stop();
    QVERIFY(!server.isRunning());
    QVERIFY(server.start()); // a new adapter plugged in
    TerminalEnd fresh(server.terminalPath());
    QVERIFY(fresh.write(kEnter));
    QCOMPARE(fresh.readLine(), std::string(kSettingsAcceptedReply));
}

void TestDevsimServer::offersAndWithdrawsAVirtualPort()
{
    const std::string folder = virtualPortFolder();
    QVERIFY(!folder.empty());
    struct stat st {};
    QVERIFY(::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));

    std::string link;
    {
        DeviceServer server;
        QVERIFY(server.start("test port 1"));
        link = server.linkPath();
        QCOMPARE(link, folder + "/test port 1");
        QCOMPARE(linkTarget(link), server.terminalPath());
        QVERIFY(!server.start("test port 1")); // already running
        server.stop();
        QVERIFY(!linkExists(link));
        QVERIFY(server.start("test port 1"));
        QVERIFY(linkExists(link));
    }
    QVERIFY2(!linkExists(link), "the destructor removes the link");

    // A link left behind by a crashed run is replaced.
    QVERIFY(::symlink("/dev/pts/nonexistent", (folder + "/stale").c_str()) == 0);
    DeviceServer first;
    QVERIFY(first.start("stale"));
    QCOMPARE(linkTarget(folder + "/stale"), first.terminalPath());

    // A second program that takes the same name keeps its link when the first one stops.
    DeviceServer second;
    QVERIFY(second.start("stale"));
    first.stop();
    QCOMPARE(linkTarget(folder + "/stale"), second.terminalPath());
    second.stop();
    QVERIFY(!linkExists(folder + "/stale"));

    DeviceServer badName;
    QVERIFY(!badName.start("a/b"));
    QVERIFY(!badName.isRunning());
    QVERIFY(!badName.start(".."));
    QVERIFY(isEmptyFolder(folder));
}

void TestDevsimServer::offersNoPortOutsideTheUsersOwnRuntimeFolder_data()
{
    QTest::addColumn<RuntimeFolder>("runtime");
    QTest::newRow("relative path") << RuntimeFolder::Relative;
    QTest::newRow("mode 0755") << RuntimeFolder::OpenToOthers;
    QTest::newRow("a plain file") << RuntimeFolder::PlainFile;
    QTest::newRow("another user's folder") << RuntimeFolder::OtherUsers;
}

// The tool lists no virtual port outside such a folder, so the simulator offers none there.
void TestDevsimServer::offersNoPortOutsideTheUsersOwnRuntimeFolder()
{
    QFETCH(RuntimeFolder, runtime);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QByteArray folder = QFile::encodeName(scratch.path() + "/runtime");
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    QByteArray value = folder;
    switch (runtime) {
    case RuntimeFolder::Relative:
        QVERIFY(QDir::setCurrent(scratch.path()));
        value = "runtime";
        break;
    case RuntimeFolder::OpenToOthers:
        QVERIFY(::chmod(folder.constData(), 0755) == 0);
        break;
    case RuntimeFolder::PlainFile:
        value = QFile::encodeName(scratch.path() + "/file");
        QVERIFY(QFile(QFile::decodeName(value)).open(QIODevice::WriteOnly));
        break;
    case RuntimeFolder::OtherUsers:
        if (::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        QVERIFY(::chown(folder.constData(), 65534, 65534) == 0);
        break;
    }
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QString savedCurrent = QDir::currentPath();
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", saved);
        QDir::setCurrent(savedCurrent);
    });
    qputenv("XDG_RUNTIME_DIR", value);

    QCOMPARE(virtualPortFolder(), std::string());
    DeviceServer server;
    QVERIFY(!server.start("test port"));
    QVERIFY(!server.isRunning());
    QVERIFY(isEmptyFolder(folder.toStdString()));
}

void TestDevsimServer::programOffersItsPortUntilSignalled_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestDevsimServer::programOffersItsPortUntilSignalled()
{
    QFETCH(int, signal);

    const std::string link = virtualPortFolder() + "/program port";
    QProcess program;
    program.start(QStringLiteral(QUORVEX_DEVSIM_PATH), {"--quiet", "--demo", "--name", "program port"});
    QVERIFY(program.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(linkExists(link), 5000);

    TerminalEnd terminal(linkTarget(link));
    QVERIFY(terminal.isOpen());
    QVERIFY(terminal.write(kEnter));
    QCOMPARE(terminal.readLine(), std::string(kSettingsAcceptedReply));

    QVERIFY(::kill(pid_t(program.processId()), signal) == 0);
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!linkExists(link));
}

void TestDevsimServer::programPowerCyclesOnSigusr1()
{
    const std::string link = virtualPortFolder() + "/power port";
    QProcess program;
    program.start(QStringLiteral(QUORVEX_DEVSIM_PATH), {"--window-ms", "200", "--name", "power port"});
    QVERIFY(program.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(linkExists(link), 5000);
    TerminalEnd terminal(linkTarget(link));
    QVERIFY(terminal.isOpen());

    QTest::qWait(300); // the settings window has closed
    QVERIFY(terminal.write(kEnter));
    QCOMPARE(terminal.readFor(kNoReplyWait), std::string());

    QByteArray output;
    QVERIFY(::kill(pid_t(program.processId()), SIGUSR1) == 0);
    QTRY_VERIFY_WITH_TIMEOUT((output += program.readAllStandardOutput()).contains("power cycle"), 5000);
    QVERIFY(terminal.write(kEnter));
    QCOMPARE(terminal.readLine(), std::string(kSettingsAcceptedReply));

    // The exchange is printed with escaped line ends.
    QTRY_VERIFY_WITH_TIMEOUT((output += program.readAllStandardOutput()).contains("tx +++@@@AAA=setting ok\\r\\n"), 5000);
    QVERIFY(output.contains("terminal: /dev/pts/"));
    QVERIFY(output.contains(QByteArray::fromStdString("port link: " + link)));
    QVERIFY(output.contains("rx +++@@@AAA=setting\\r\\n"));

    program.terminate();
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!linkExists(link));
}

void TestDevsimServer::programPowerCyclesOnAKeyInItsTerminal()
{
    Keyboard keyboard;
    QVERIFY(keyboard.isValid());
    QVERIFY(keyboard.isCooked());
    const std::string link = virtualPortFolder() + "/key port";
    QProcess program;
    keyboard.attachTo(program);
    // A window long enough that the connect after the key lands in it on a busy machine.
    program.start(QStringLiteral(QUORVEX_DEVSIM_PATH), {"--window-ms", "1000", "--name", "key port"});
    QVERIFY(program.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(linkExists(link), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!keyboard.isCooked(), 5000); // a key counts at once, without Enter
    TerminalEnd terminal(linkTarget(link));
    QVERIFY(terminal.isOpen());

    QTest::qWait(1100); // the settings window has closed
    QVERIFY(terminal.write(kEnter));
    QCOMPARE(terminal.readFor(kNoReplyWait), std::string());

    QByteArray output;
    QVERIFY(keyboard.press('x'));
    QTRY_VERIFY_WITH_TIMEOUT((output += program.readAllStandardOutput()).contains("power cycle"), 5000);
    QVERIFY(terminal.write(kEnter));
    QCOMPARE(terminal.readLine(), std::string(kSettingsAcceptedReply));

    // The terminal gets its settings back, as the shell left them.
    program.terminate();
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(keyboard.isCooked());
}

void TestDevsimServer::programRejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("firstLine"); // on stdout for exit code 0, else on stderr

    QTest::newRow("help") << QStringList {"--help"} << 0 << QByteArray("Usage: quorvex-devsim [options]\n");
    QTest::newRow("unknown fault") << QStringList {"--fault", "loud"} << 2
                                   << QByteArray("quorvex-devsim: unknown fault mode loud\n");
    QTest::newRow("negative window") << QStringList {"--window-ms", "-1"} << 2
                                     << QByteArray("quorvex-devsim: --window-ms wants 0 to 3600000\n");
    QTest::newRow("window past an hour") << QStringList {"--window-ms", "3600001"} << 2
                                         << QByteArray("quorvex-devsim: --window-ms wants 0 to 3600000\n");
    QTest::newRow("window with a unit") << QStringList {"--window-ms", "5s"} << 2
                                        << QByteArray("quorvex-devsim: --window-ms wants 0 to 3600000\n");
    QTest::newRow("window without a number") << QStringList {"--window-ms"} << 2
                                             << QByteArray("quorvex-devsim: unknown or incomplete option --window-ms\n");
    QTest::newRow("unknown option") << QStringList {"--bogus"} << 2
                                    << QByteArray("quorvex-devsim: unknown or incomplete option --bogus\n");
}

void TestDevsimServer::programRejectsBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, firstLine);

    QProcess program;
    program.start(QStringLiteral(QUORVEX_DEVSIM_PATH), arguments);
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(program.exitCode(), exitCode);
    const QByteArray out = program.readAllStandardOutput();
    const QByteArray err = program.readAllStandardError();
    const QByteArray shown = exitCode == 0 ? out : err;
    QCOMPARE(shown.left(shown.indexOf('\n') + 1), firstLine);
    QVERIFY((exitCode == 0 ? err : out).isEmpty());
    QVERIFY(isEmptyFolder(virtualPortFolder()));
}

int main(int argc, char **argv)
{
    // The test reads and writes its terminals byte for byte, so no other program
    // may reach them: on the machine's numbering, one that still holds the path
    // of a terminal that ended (a Wine prefix's COM link, a tool pointed at a
    // dead device) opens this test's terminal once it gets that number, and
    // sends its lines or takes the replies. Without root the numbering stays the
    // machine's.
    terminals::usePrivateNumbering(); // before any thread starts
    QCoreApplication app(argc, argv);
    TestDevsimServer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_devsim_server.moc"
