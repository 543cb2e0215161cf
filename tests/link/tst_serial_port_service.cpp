// The serial port service against a real pseudo-terminal: what reaches the
// device end, what comes back through onByte, and the platform's traps.
#include "devsim/pty.h"
#include "link/port_registry.h"
#include "link/serial_port_service.h"
#include "link/timed_waits.h"
#include "support/session_wait.h"
#include "support/test_printing.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <string>

#include <sys/resource.h>

using quorvex::PortRegistry;
using quorvex::pumpWait;
using quorvex::SerialPortService;
using quorvex::devsim::Pty;

namespace {
// Adds the user and system time of the whole process, every thread included, so only the
// difference between two readings means anything. For example, 1 s plus 500000 µs gives 1.5.
double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The bytes onByte announced, in order.
struct Announced {
    std::string bytes;
    // Takes the place of any handler set before. The lambda keeps a pointer to this object, so it
    // must stay where it is for as long as the port may announce bytes.
    void attachTo(SerialPortService &port)
    {
        port.onByte = [this](int value) { bytes += char(value); };
    }
};
} // namespace

class TestSerialPortService : public QObject {
    Q_OBJECT
private slots:
    void shouldClampSettingsAsStored_data();
    void shouldClampSettingsAsStored();
    void shouldAnnounceEveryByteInOrder();
    void shouldDeliverSentBytesToTheDevice();
    void shouldRefuseToOpenAnAbsentOrHeldPort();
    void shouldRefuseToSendOnAClosedPort();
    void shouldDropBytesThatCameWhileClosed();
    void shouldDropUnreadInputWhenSending();
    void shouldCloseQuietlyWhenTheDeviceEndVanishes();
};

void TestSerialPortService::shouldClampSettingsAsStored_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("stored");
    QTest::newRow("port number 0 counts as 1") << "port" << 0 << 1;
    QTest::newRow("port number -1 counts as 1") << "port" << -1 << 1;
    QTest::newRow("port number 12 kept") << "port" << 12 << 12;
    QTest::newRow("negative baud rate counts as 0") << "baud" << -9600 << 0;
    QTest::newRow("stop bits below 1") << "stop" << 0 << 1;
    QTest::newRow("stop bits above 3") << "stop" << 7 << 3;
    QTest::newRow("parity below none") << "parity" << -1 << 0;
    QTest::newRow("parity above space") << "parity" << 9 << 4;
}

// Each row names one setter and the getter that must return the clamped value. A setting other
// than port, baud or stop falls to the parity branch, so a new kind of row needs its own branch.
void TestSerialPortService::shouldClampSettingsAsStored()
{
    QFETCH(QString, setting);
    QFETCH(int, given);
    QFETCH(int, stored);
    SerialPortService port;
    if (setting == "port") {
        port.setPortNumber(given);
        QCOMPARE(port.portNumber(), stored);
    } else if (setting == "baud") {
        port.setBaudRate(given);
        QCOMPARE(port.baudRate(), stored);
    } else if (setting == "stop") {
        port.setStopBits(given);
        QCOMPARE(port.stopBits(), stored);
    } else {
        port.setParity(given);
        QCOMPARE(port.parity(), stored);
    }
}

namespace {
// A service pointed at a fresh pseudo-terminal with the start-up settings.
struct OpenLink {
    // Declared before the port so that it is destroyed after it: the terminal outlasts the service
    // that uses it. The constructor leaves the port closed, because several tests need to act
    // before opening it.
    Pty pty;
    SerialPortService port;
    OpenLink()
    {
        port.setPortNumber(PortRegistry::numberFor(pty.terminalPath()));
        port.setBaudRate(9600);
    }
};
} // namespace

void TestSerialPortService::shouldAnnounceEveryByteInOrder()
{
    OpenLink link;
    QVERIFY(link.port.open());
    Announced bytes;
    bytes.attachTo(link.port);
    // All 256 values go through, including zero, carriage return and the control characters that a
    // terminal in its usual line mode would translate or act on.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    QVERIFY(link.pty.write(all));
    // Counting with >= lets a surplus byte end the wait too; the comparison after it then fails on
    // length as well as on order.
    QVERIFY(waitOnSession([&] { return bytes.bytes.size() >= 256; }));
    QCOMPARE(bytes.bytes, all);
}

void TestSerialPortService::shouldDeliverSentBytesToTheDevice()
{
    OpenLink link;
    QVERIFY(link.port.open());
    QVERIFY(link.port.send("+++@@@AAA=?\r\n"));
    std::string got;
    QElapsedTimer t;
    t.start();
    // The line is 13 bytes, 11 characters plus CR and LF. It may come in pieces, so reads are
    // added up until it is complete or 5 seconds have passed.
    while (got.size() < 13 && t.elapsed() < 5000)
        got += link.pty.read(100);
    QCOMPARE(got, std::string("+++@@@AAA=?\r\n"));
    QVERIFY(link.port.send("")); // nothing to write is a success
}

void TestSerialPortService::shouldRefuseToOpenAnAbsentOrHeldPort()
{
    SerialPortService absent;
    absent.setPortNumber(PortRegistry::numberFor(std::string("/dev/quorvex-no-such-port")));
    absent.setBaudRate(9600);
    QVERIFY(!absent.open());
    QVERIFY(!absent.isOpen());
    QCOMPARE(absent.lastOpenError(), quorvex::PortOpenError::NotFound);

    // Another holder of the same terminal: a second service counts as one, as
    // another program would (tst_serial_port_posix has the other programs).
    OpenLink link;
    SerialPortService other;
    other.setPortNumber(link.port.portNumber());
    other.setBaudRate(9600);
    // The second service has to open first: link.port is still closed here, and its own attempt
    // must find the terminal taken.
    QVERIFY(other.open());
    QVERIFY(!link.port.open());
    QVERIFY(!link.port.isOpen());
    QCOMPARE(link.port.lastOpenError(), quorvex::PortOpenError::Busy);
    other.close();
    // The earlier refusal must not stick: once the holder has closed, the same service object
    // opens normally.
    QVERIFY(link.port.open());
}

void TestSerialPortService::shouldRefuseToSendOnAClosedPort()
{
    OpenLink link;
    QVERIFY(!link.port.send("x"));
    QVERIFY(link.port.open());
    link.port.close();
    link.port.close(); // harmless twice
    QVERIFY(!link.port.send("x"));
    // Neither refused send, before the first open or after the close, may have left a byte for the
    // device.
    QVERIFY(link.pty.read(50).empty());
}

void TestSerialPortService::shouldDropBytesThatCameWhileClosed()
{
    OpenLink link;
    QVERIFY(link.port.open());
    link.port.close();
    QVERIFY(link.pty.write("stale"));
    pumpWait(50);
    Announced bytes;
    bytes.attachTo(link.port);
    QVERIFY(link.port.open());
    QVERIFY(link.pty.write("fresh"));
    // Both words are 5 bytes long, so stale bytes could end this wait as well; the comparison
    // tells them apart, and the pause before it lets late extras show up.
    QVERIFY(waitOnSession([&] { return bytes.bytes.size() >= 5; }));
    pumpWait(50);
    QCOMPARE(bytes.bytes, std::string("fresh"));
}

void TestSerialPortService::shouldDropUnreadInputWhenSending()
{
    OpenLink link;
    QVERIFY(link.port.open());
    Announced bytes;
    bytes.attachTo(link.port);
    QVERIFY(link.pty.write("unread"));
    QThread::msleep(30); // arrived, not yet dispatched to onByte
    QVERIFY(link.port.send("line\r\n"));
    // Gives any byte that survived the send its chance to reach onByte, so that a count of zero
    // proves something.
    pumpWait(100);
    QCOMPARE(bytes.bytes.size(), std::size_t(0));
}

void TestSerialPortService::shouldCloseQuietlyWhenTheDeviceEndVanishes()
{
    OpenLink link;
    QVERIFY(link.port.open());
    link.pty.closeDeviceEnd();
    const double cpuBefore = cpuSeconds();
    QVERIFY(waitOnSession([&] { return !link.port.isOpen(); }));
    // Keeps the measurement running after the close, when a leftover notifier would still be
    // spinning: a full core would use about 0.5 s here, twice the limit.
    pumpWait(500);
    // A storm of errors from a device that polls as ready for ever would cost a
    // full core; closed at the first one it costs nothing.
    QVERIFY2(cpuSeconds() - cpuBefore < 0.25, qPrintable(QString::number(cpuSeconds() - cpuBefore)));
    QVERIFY(!link.port.open());
}

QTEST_GUILESS_MAIN(TestSerialPortService)
#include "tst_serial_port_service.moc"
