// The serial port service against a real pseudo-terminal: what reaches the
// device end, what comes back through onByte, and the platform's traps.
#include "devsim/pty.h"
#include "link/port_registry.h"
#include "link/serial_port_service.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>

using quorvex::PortRegistry;
using quorvex::SerialPortService;
using quorvex::devsim::Pty;

namespace {
// Rebuilds the byte stream from the recorded signals, one byte for each, in order of arrival. The
// cast keeps the low eight bits, so 200 and -56 both come back as 0xC8.
QByteArray bytesOf(const QSignalSpy &spy)
{
    QByteArray out;
    for (const QList<QVariant> &args : spy)
        out.append(char(args.at(0).toInt()));
    return out;
}

// Adds user and system time of the whole process, all threads included, so a busy loop shows up
// wherever it runs. Elapsed time could not tell spinning from sleeping.
double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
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
    // The setters correct out-of-range values instead of refusing them, and the getter returns the
    // corrected one: 7 stop bits are stored as 3, parity 9 as 4.
    QTest::newRow("port number 0 counts as 1") << "port" << 0 << 1;
    QTest::newRow("port number -1 counts as 1") << "port" << -1 << 1;
    QTest::newRow("port number 12 kept") << "port" << 12 << 12;
    QTest::newRow("negative baud rate counts as 0") << "baud" << -9600 << 0;
    QTest::newRow("stop bits below 1") << "stop" << 0 << 1;
    QTest::newRow("stop bits above 3") << "stop" << 7 << 3;
    QTest::newRow("parity below none") << "parity" << -1 << 0;
    QTest::newRow("parity above space") << "parity" << 9 << 4;
}

void TestSerialPortService::shouldClampSettingsAsStored()
{
    QFETCH(QString, setting);
    QFETCH(int, given);
    QFETCH(int, stored);
    SerialPortService port;
    // The name selects the setter and getter pair; whatever is not "port", "baud" or "stop" is
    // taken as parity. The port stays closed, as the values are only stored.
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
    // Declared before the port so that it is destroyed after it: the service lets go of the
    // terminal while that still exists.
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
    QSignalSpy bytes(&link.port, &SerialPortService::onByte);
    QByteArray all;
    // All 256 values are sent because a terminal in its usual line mode would act on some of them,
    // such as 0x03, 0x0D or 0x13, instead of passing them on.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QVERIFY(link.pty.write(all));
    QTRY_COMPARE_WITH_TIMEOUT(bytes.size(), 256, 5000);
    QCOMPARE(bytesOf(bytes), all);
}

void TestSerialPortService::shouldDeliverSentBytesToTheDevice()
{
    OpenLink link;
    QVERIFY(link.port.open());
    QVERIFY(link.port.send(QByteArrayLiteral("+++@@@AAA=?\r\n")));
    QByteArray got;
    QElapsedTimer t;
    t.start();
    // The device end may receive the 13 bytes in several pieces, so they are gathered. The time
    // limit turns a missing byte into a failed comparison instead of an endless loop.
    while (got.size() < 13 && t.elapsed() < 5000)
        got += link.pty.read(100);
    QCOMPARE(got, QByteArrayLiteral("+++@@@AAA=?\r\n"));
    QVERIFY(link.port.send(QByteArray())); // nothing to write is a success
}

void TestSerialPortService::shouldRefuseToOpenAnAbsentOrHeldPort()
{
    SerialPortService absent;
    // The registry gives a number for a path without a device too; the failure is expected only
    // from open().
    absent.setPortNumber(PortRegistry::numberFor(QStringLiteral("/dev/quorvex-no-such-port")));
    absent.setBaudRate(9600);
    QVERIFY(!absent.open());
    QVERIFY(!absent.isOpen());

    OpenLink link;
    // QSerialPort claims the terminal exclusively, which makes it stand in for another program.
    QSerialPort other(link.pty.terminalPath());
    QVERIFY(other.open(QIODevice::ReadWrite));
    QVERIFY(!link.port.open());
    QVERIFY(!link.port.isOpen());
    other.close();
    // The same service opens once the holder is gone, so a refused attempt must leave nothing
    // behind that blocks the next one.
    QVERIFY(link.port.open());
}

void TestSerialPortService::shouldRefuseToSendOnAClosedPort()
{
    OpenLink link;
    QVERIFY(!link.port.send(QByteArrayLiteral("x")));
    QVERIFY(link.port.open());
    link.port.close();
    link.port.close(); // harmless twice
    QVERIFY(!link.port.send(QByteArrayLiteral("x")));
    // Checked at the device end: neither refused send, before the first opening or after closing,
    // may have let a byte through.
    QVERIFY(link.pty.read(50).isEmpty());
}

void TestSerialPortService::shouldDropBytesThatCameWhileClosed()
{
    OpenLink link;
    QVERIFY(link.port.open());
    link.port.close();
    QVERIFY(link.pty.write(QByteArrayLiteral("stale")));
    QTest::qWait(50);
    // Attached before reopening, so bytes left over from the closed time would be recorded if
    // open() let them pass.
    QSignalSpy bytes(&link.port, &SerialPortService::onByte);
    QVERIFY(link.port.open());
    QVERIFY(link.pty.write(QByteArrayLiteral("fresh")));
    QTRY_COMPARE_WITH_TIMEOUT(bytes.size(), 5, 5000);
    QTest::qWait(50);
    // "stale" and "fresh" are both five bytes long, so the count alone proves nothing; the content
    // decides.
    QCOMPARE(bytesOf(bytes), QByteArrayLiteral("fresh"));
}

void TestSerialPortService::shouldDropUnreadInputWhenSending()
{
    OpenLink link;
    QVERIFY(link.port.open());
    QSignalSpy bytes(&link.port, &SerialPortService::onByte);
    QVERIFY(link.pty.write(QByteArrayLiteral("unread")));
    // Sleeps without running the event loop. QTest::qWait would dispatch the six bytes as signals,
    // and send() would find nothing left to drop.
    QThread::msleep(30); // in the driver, not yet dispatched
    QVERIFY(link.port.send(QByteArrayLiteral("line\r\n")));
    QTest::qWait(100);
    QCOMPARE(bytes.size(), 0);
}

void TestSerialPortService::shouldCloseQuietlyWhenTheDeviceEndVanishes()
{
    OpenLink link;
    QVERIFY(link.port.open());
    link.pty.closeDeviceEnd();
    // Taken before the wait, so the processor time spent until the port closes counts too.
    const double cpuBefore = cpuSeconds();
    QTRY_VERIFY_WITH_TIMEOUT(!link.port.isOpen(), 5000);
    // A loop that kept one core busy through this half second would add about 0.5 s of processor
    // time, twice the limit of 0.25 s.
    QTest::qWait(500);
    // The storm Qt would raise costs a full core; closed at the first error it costs nothing.
    QVERIFY2(cpuSeconds() - cpuBefore < 0.25, qPrintable(QString::number(cpuSeconds() - cpuBefore)));
    // The terminal is gone for good, so reopening has to fail and not report a dead port as open.
    QVERIFY(!link.port.open());
}

QTEST_GUILESS_MAIN(TestSerialPortService)
#include "tst_serial_port_service.moc"
