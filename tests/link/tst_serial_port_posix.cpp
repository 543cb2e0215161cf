// The POSIX serial port adapter against a real pseudo-terminal: what reaches the
// device end and what comes back through the callbacks, a vanished device end,
// and exclusive access against a second program that holds the port (its lock
// file, its exclusive mode) or has held it and gone.
#include "devsim/pty.h"
#include "link/port_identity.h"
#include "link/port_lock_posix.h"
#include "link/serial_port.h"
#include "support/test_printing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvex;
using devsim::Pty;

namespace {

constexpr int kDeadlineMs = 10000; // a second program starts slowly on a loaded machine
const std::string kLockFolder = "/var/lock/";

std::string lockPathOf(const Pty &pty) { return kLockFolder + lockFileName(pty.terminalPath()); }

bool waitUntil(const std::function<bool()> &done, int deadlineMs = kDeadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= deadlineMs)
            return false;
        QThread::msleep(2);
    }
    return true;
}

double cpuSeconds()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// What the callbacks have been given, from the reader thread.
struct Received {
    std::mutex lock;
    std::string bytes;
    std::atomic<int> losses {0};

    SerialPort::BytesArrived onBytes()
    {
        return [this](std::string_view b) {
            std::lock_guard guard(lock);
            bytes.append(b);
        };
    }
    SerialPort::DeviceLost onLost()
    {
        return [this] { ++losses; };
    }
    std::string all()
    {
        std::lock_guard guard(lock);
        return bytes;
    }
};

PortOpenError openOn(SerialPort &port, const Pty &pty, Received &received)
{
    const std::optional<PortIdentity> identity = terminalIdentity(pty.terminalPath());
    if (!identity)
        return PortOpenError::NotFound;
    return port.open(*identity, LineSettings {}, received.onBytes(), received.onLost());
}

// Whether the terminal is in exclusive mode now, seen from a descriptor of our
// own (as root, whom the mode does not stop); without root the kernel's own
// refusal of a second open says it.
bool inExclusiveMode(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY;
    int exclusive = 0;
    ::ioctl(fd, TIOCGEXCL, &exclusive);
    ::close(fd);
    return exclusive != 0;
}

std::string fileText(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

bool writeFile(const std::string &path, const std::string &text)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.data(), qint64(text.size())) == qint64(text.size());
}

std::string hdbLock(pid_t pid)
{
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", int(pid));
    return text;
}

// The lock this system writes: the line other serial programs read (the process
// id as ten characters and a newline), then the program's name and the host, as
// a Qt program also expects.
std::string ourLock(pid_t pid, const std::string &program)
{
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return hdbLock(pid) + program + '\n' + host + '\n';
}

// A process id that names no process now: a child that has ended and been reaped.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// The second program (tests/support/port_holder.cpp), holding the port until
// it is let go or killed.
class Holder {
public:
    explicit Holder(const QStringList &arguments)
    {
        process_.start(QStringLiteral(QUORVEX_PORT_HOLDER_PATH), arguments);
    }
    ~Holder()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel();
            if (!process_.waitForFinished(kDeadlineMs))
                process_.kill();
            process_.waitForFinished(kDeadlineMs);
        }
    }
    bool ready()
    {
        return process_.waitForStarted(kDeadlineMs) && process_.waitForReadyRead(kDeadlineMs)
            && process_.readLine().trimmed() == "ready";
    }
    pid_t pid() const { return pid_t(process_.processId()); }
    QProcess &process() { return process_; }

private:
    QProcess process_;
};

} // namespace

class TestSerialPortPosix : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void shouldHandOnEveryByteInOrder();
    void shouldWriteToTheDevice();
    void shouldDropWhatCameWhileClosed();
    void shouldIdleWithoutCostAndCloseAtOnce();
    void shouldReportAVanishedDeviceOnceAndReadNoMore();

    void shouldRefuseAPortAnotherProgramHolds_data();
    void shouldRefuseAPortAnotherProgramHolds();
    void shouldTakeAPortWhoseHolderIsGone_data();
    void shouldTakeAPortWhoseHolderIsGone();
    void shouldHoldItsLockAndExclusiveModeWhileOpenOnly();
    void shouldLetGoOfThePortWhenEndedBySignal_data();
    void shouldLetGoOfThePortWhenEndedBySignal();

private:
    std::vector<std::string> placedLocks_;
};

void TestSerialPortPosix::cleanup()
{
    for (const std::string &path : placedLocks_)
        ::unlink(path.c_str());
    placedLocks_.clear();
}

void TestSerialPortPosix::shouldHandOnEveryByteInOrder()
{
    Pty pty;
    SerialPort port;
    Received received;
    QCOMPARE(openOn(port, pty, received), PortOpenError::None);
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    QVERIFY(pty.write(all + all));
    QVERIFY(waitUntil([&] { return received.all().size() >= 512; }));
    QCOMPARE(received.all(), all + all);
}

void TestSerialPortPosix::shouldWriteToTheDevice()
{
    Pty pty;
    SerialPort port;
    Received received;
    QVERIFY(!port.write("x", 1000)); // closed
    QCOMPARE(openOn(port, pty, received), PortOpenError::None);
    QVERIFY(port.write("+++@@@AAA=?\r\n", 1000));
    std::string got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < 13 && clock.elapsed() < kDeadlineMs)
        got += pty.read(100);
    QCOMPARE(got, std::string("+++@@@AAA=?\r\n"));
    port.close();
    QVERIFY(!port.write("x", 1000));
    QCOMPARE(pty.read(50), std::string());
}

void TestSerialPortPosix::shouldDropWhatCameWhileClosed()
{
    Pty pty;
    SerialPort port;
    Received received;
    QCOMPARE(openOn(port, pty, received), PortOpenError::None);
    port.close();
    QVERIFY(pty.write("stale"));
    QThread::msleep(50);
    QCOMPARE(openOn(port, pty, received), PortOpenError::None);
    QVERIFY(pty.write("fresh"));
    QVERIFY(waitUntil([&] { return received.all().size() >= 5; }));
    QThread::msleep(50);
    QCOMPARE(received.all(), std::string("fresh"));
    QCOMPARE(port.queuedInput(), 0); // the reader has taken everything
}

void TestSerialPortPosix::shouldIdleWithoutCostAndCloseAtOnce()
{
    Pty pty;
    SerialPort port;
    Received received;
    QCOMPARE(openOn(port, pty, received), PortOpenError::None);
    const double before = cpuSeconds();
    QThread::msleep(300);
    QVERIFY2(cpuSeconds() - before < 0.05, qPrintable(QString::number(cpuSeconds() - before)));
    QElapsedTimer clock;
    clock.start();
    port.close();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!port.isOpen());
    QCOMPARE(port.queuedInput(), 0);
    port.close(); // harmless twice
    QCOMPARE(received.losses.load(), 0); // a close is no loss
}

void TestSerialPortPosix::shouldReportAVanishedDeviceOnceAndReadNoMore()
{
    Pty pty;
    SerialPort port;
    Received received;
    QCOMPARE(openOn(port, pty, received), PortOpenError::None);
    const double before = cpuSeconds();
    pty.closeDeviceEnd();
    QVERIFY(waitUntil([&] { return received.losses.load() > 0; }));
    QThread::msleep(500);
    // The storm of a device that polls as ready for ever would cost a whole core.
    QVERIFY2(cpuSeconds() - before < 0.25, qPrintable(QString::number(cpuSeconds() - before)));
    QCOMPARE(received.losses.load(), 1);
    QVERIFY(port.isOpen()); // until its owner closes it
    QVERIFY(!port.write("x", 200));
    port.close();
    QCOMPARE(received.losses.load(), 1);
}

void TestSerialPortPosix::shouldRefuseAPortAnotherProgramHolds_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QStringList>("holderArguments"); // of port_holder; empty: a lock file placed by the test
    QTest::addColumn<QByteArray>("lockText");         // what the test writes; "%pid" a live process
    QTest::addColumn<bool>("old");                    // the lock file an hour old

    QTest::newRow("a program with its lock file and exclusive mode")
        << "program" << QStringList{"lock", "exclusive"} << QByteArray() << false;
    QTest::newRow("a program with exclusive mode only") << "program" << QStringList{"exclusive"} << QByteArray() << false;
    QTest::newRow("a program with its lock file only") << "program" << QStringList{"lock"} << QByteArray() << false;
    QTest::newRow("an hour-old lock of a live process") << "file" << QStringList{} << QByteArray("%pid") << true;
    QTest::newRow("a lock of a live process in the former format")
        << "file" << QStringList{} << QByteArray("%pid\nquorvex\nbench-host\n") << false;
    QTest::newRow("an empty lock file") << "file" << QStringList{} << QByteArray() << false;
    QTest::newRow("a lock file that names no process") << "file" << QStringList{} << QByteArray("busy\n") << false;
    QTest::newRow("a lock file that names process 0") << "file" << QStringList{} << QByteArray("         0\n") << false;
}

void TestSerialPortPosix::shouldRefuseAPortAnotherProgramHolds()
{
    QFETCH(QString, holder);
    QFETCH(QStringList, holderArguments);
    QFETCH(QByteArray, lockText);
    QFETCH(bool, old);

    Pty pty;
    const std::string path = pty.terminalPath();
    const std::string lockPath = lockPathOf(pty);
    std::unique_ptr<Holder> program;
    if (holder == "program") {
        program = std::make_unique<Holder>(QStringList{"other", QString::fromStdString(pty.terminalPath())} + holderArguments);
        QVERIFY(program->ready());
    } else {
        // Process 1 lives as long as the machine runs.
        QVERIFY(writeFile(lockPath, lockText.replace("%pid", "1").toStdString()));
        placedLocks_.push_back(lockPath);
        if (old) {
            const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, lockPath.c_str(), hourAgo, 0), 0);
        }
    }
    const bool holderLocked = holder == "file" || holderArguments.contains("lock");
    const bool holderExclusive = holderArguments.contains("exclusive");
    const std::string lockBefore = fileText(lockPath);
    struct stat lockNodeBefore {};
    if (holderLocked)
        QCOMPARE(::stat(lockPath.c_str(), &lockNodeBefore), 0);

    SerialPort port;
    Received received;
    QCOMPARE(openOn(port, pty, received), PortOpenError::Busy);
    QVERIFY(!port.isOpen());
    QVERIFY(!port.write("+++@@@AAA=?\r\n", 200));
    QCOMPARE(pty.read(50), std::string()); // nothing reached the holder's device

    // The holder keeps what it had: its lock file as it was, its exclusive mode.
    if (holderLocked) {
        struct stat lockNodeAfter {};
        QCOMPARE(::stat(lockPath.c_str(), &lockNodeAfter), 0);
        QCOMPARE(lockNodeAfter.st_ino, lockNodeBefore.st_ino);
        QCOMPARE(fileText(lockPath), lockBefore);
    } else {
        QVERIFY(!QFile::exists(QString::fromStdString(lockPath))); // ours went with the refusal
    }
    QCOMPARE(inExclusiveMode(path), holderExclusive);

    // Once it lets go, the port is ours.
    if (program) {
        program->process().closeWriteChannel();
        QVERIFY(program->process().waitForFinished(kDeadlineMs));
    } else {
        cleanup();
    }
    QCOMPARE(openOn(port, pty, received), PortOpenError::None);
}

void TestSerialPortPosix::shouldTakeAPortWhoseHolderIsGone_data()
{
    QTest::addColumn<QString>("gone");
    QTest::newRow("the lock file of a process that has ended") << "lock file";
    QTest::newRow("the lock file in the former format of a process that has ended") << "former lock file";
    QTest::newRow("exclusive mode left by a program that has ended") << "exclusive mode";
}

void TestSerialPortPosix::shouldTakeAPortWhoseHolderIsGone()
{
    QFETCH(QString, gone);
    Pty pty;
    const std::string path = pty.terminalPath();
    const std::string lockPath = lockPathOf(pty);
    const pid_t ended = endedProcess();
    if (gone == "lock file") {
        QVERIFY(writeFile(lockPath, hdbLock(ended)));
        placedLocks_.push_back(lockPath);
    } else if (gone == "former lock file") {
        QVERIFY(writeFile(lockPath, std::to_string(ended) + "\nquorvex\nbench-host\n"));
        placedLocks_.push_back(lockPath);
    } else {
        if (::geteuid() != 0)
            QSKIP("without root the kernel itself refuses a terminal left in exclusive mode");
        QProcess program;
        program.start(QStringLiteral(QUORVEX_PORT_HOLDER_PATH), {"other", QString::fromStdString(pty.terminalPath()), "exclusive", "ended"});
        QVERIFY(program.waitForFinished(kDeadlineMs));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(inExclusiveMode(path));
    }

    SerialPort port;
    Received received;
    QCOMPARE(openOn(port, pty, received), PortOpenError::None);
    QCOMPARE(fileText(lockPath), ourLock(::getpid(), "tst_serial_port_posix"));
    port.close();
    QVERIFY(!QFile::exists(QString::fromStdString(lockPath)));
    QVERIFY(!inExclusiveMode(path));
}

void TestSerialPortPosix::shouldHoldItsLockAndExclusiveModeWhileOpenOnly()
{
    Pty pty;
    const std::string path = pty.terminalPath();
    SerialPort port;
    Received received;
    QCOMPARE(openOn(port, pty, received), PortOpenError::None);
    QCOMPARE(fileText(lockPathOf(pty)), ourLock(::getpid(), "tst_serial_port_posix"));
    // A Qt program reads it as a live lock too, and leaves it.
    {
        QLockFile qtLock(QString::fromStdString(lockPathOf(pty)));
        qtLock.setStaleLockTime(0);
        QVERIFY(!qtLock.tryLock(0));
        QCOMPARE(qtLock.error(), QLockFile::LockFailedError);
    }
    QVERIFY(inExclusiveMode(path));

    // A second port of this same process counts as another holder.
    SerialPort second;
    Received other;
    QCOMPARE(openOn(second, pty, other), PortOpenError::Busy);
    QCOMPARE(fileText(lockPathOf(pty)), ourLock(::getpid(), "tst_serial_port_posix"));
    QVERIFY(inExclusiveMode(path));

    port.close();
    QVERIFY(!QFile::exists(QString::fromStdString(lockPathOf(pty))));
    QVERIFY(!inExclusiveMode(path));
}

void TestSerialPortPosix::shouldLetGoOfThePortWhenEndedBySignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestSerialPortPosix::shouldLetGoOfThePortWhenEndedBySignal()
{
    QFETCH(int, signalNumber);
    Pty pty;
    const std::string path = pty.terminalPath();
    const std::string lockPath = lockPathOf(pty);
    Holder program({"ours", QString::fromStdString(pty.terminalPath())});
    QVERIFY(program.ready());
    QCOMPARE(fileText(lockPath), ourLock(program.pid(), "port_holder"));
    QVERIFY(inExclusiveMode(path));

    QCOMPARE(::kill(program.pid(), signalNumber), 0);
    QVERIFY(program.process().waitForFinished(kDeadlineMs));
    // Ended by the signal itself, as without the handler.
    QCOMPARE(program.process().exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.process().exitCode(), signalNumber);
    QVERIFY(!QFile::exists(QString::fromStdString(lockPath)));
    QVERIFY(!inExclusiveMode(path));
}

QTEST_GUILESS_MAIN(TestSerialPortPosix)
#include "tst_serial_port_posix.moc"
