#include "link/serial_port_service.h"

#include "link/port_identity.h"
#include "link/port_registry.h"

#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <optional>

#ifndef Q_OS_WIN
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvex {

bool mayReadAndWrite(unsigned mode, unsigned ownerUid, unsigned ownerGid, unsigned uid,
                     const QList<unsigned> &groups)
{
    constexpr unsigned kOwnerReadWrite = 0600, kGroupReadWrite = 0060, kOthersReadWrite = 0006;
    if (uid == 0)
        return true;
    if (uid == ownerUid)
        return (mode & kOwnerReadWrite) == kOwnerReadWrite;
    if (groups.contains(ownerGid))
        return (mode & kGroupReadWrite) == kGroupReadWrite;
    return (mode & kOthersReadWrite) == kOthersReadWrite;
}

namespace {
// Whether this process lacks the rights to open `path` for reading and writing.
// A device that is not there lacks nothing: it is simply absent.
bool lacksRightsTo(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return false;
#else
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == EACCES; // a folder on the way may not be searched
    QList<unsigned> groups{unsigned(::getegid())};
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        QList<gid_t> supplementary(count);
        const int got = ::getgroups(count, supplementary.data());
        for (int i = 0; i < got; ++i)
            groups.append(unsigned(supplementary[i]));
    }
    return !mayReadAndWrite(unsigned(info.st_mode), unsigned(info.st_uid), unsigned(info.st_gid),
                            unsigned(::geteuid()), groups);
#endif
}
} // namespace

SerialPortService::SerialPortService(QObject *parent) : QObject(parent)
{
    connect(&port_, &QSerialPort::readyRead, this, &SerialPortService::readAvailable);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialPortService::handleError);
}

SerialPortService::~SerialPortService() { close(); }

void SerialPortService::setPortNumber(int number) { portNumber_ = std::max(number, 1); }
void SerialPortService::setBaudRate(int bitsPerSecond) { baudRate_ = std::max(bitsPerSecond, 0); }
void SerialPortService::setDataBits(int bits) { dataBits_ = bits; }
void SerialPortService::setStopBits(int code) { stopBits_ = std::clamp(code, 1, 3); }
void SerialPortService::setParity(int code) { parity_ = std::clamp(code, 0, 4); }
void SerialPortService::setParityCheck(int on) { parityCheck_ = on; }

QString SerialPortService::devicePath() const
{
#ifdef Q_OS_WIN
    return QStringLiteral("\\\\.\\COM%1").arg(portNumber_);
#else
    return PortRegistry::devicePathFor(portNumber_);
#endif
}

bool SerialPortService::open()
{
    close();
    lastOpenLackedRights_ = false;
#ifdef Q_OS_WIN
    const QString path = devicePath();
#else
    // The port is the device that was listed under its number, not whatever has
    // its path now: a device that is gone or was replaced is an absent port.
    const std::optional<PortIdentity> identity = PortRegistry::identityFor(portNumber_);
    if (!identity || !pathStillNamesDevice(*identity)) {
        lastOpenError_ = QSerialPort::DeviceNotFoundError;
        return false;
    }
    const QString path = identity->devicePath;
#endif
    port_.setPortName(path);
    if (!port_.open(QIODevice::ReadWrite)) {
        lastOpenError_ = port_.error();
        port_.clearError();
        lastOpenLackedRights_ = lastOpenError_ == QSerialPort::PermissionError && lacksRightsTo(path);
        return false;
    }
#ifndef Q_OS_WIN
    // Checked again on the open descriptor, before a setting, a purge or a byte
    // reaches the device: the device may have been replaced since the check above.
    if (!descriptorIsDevice(*identity, int(port_.handle()))) {
        close();
        lastOpenError_ = QSerialPort::DeviceNotFoundError;
        return false;
    }
#endif
    if (!applySettings()) {
        lastOpenError_ = QSerialPort::UnsupportedOperationError;
        close();
        return false;
    }
    // Without modem lines (a pseudo-terminal) this fails; the port is still usable.
    port_.setRequestToSend(true);
    // The driver may still hold bytes that came while the port was closed; they
    // belong to no exchange of ours.
    port_.clear(QSerialPort::AllDirections);
    port_.clearError();
    lastOpenError_ = QSerialPort::NoError;
    return true;
}

bool SerialPortService::applySettings()
{
    static constexpr QSerialPort::StopBits kStopBits[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                          QSerialPort::TwoStop};
    static constexpr QSerialPort::Parity kParity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                      QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                      QSerialPort::SpaceParity};
    if (baudRate_ <= 0 || dataBits_ < 5 || dataBits_ > 8)
        return false;
    return port_.setBaudRate(baudRate_) && port_.setDataBits(QSerialPort::DataBits(dataBits_))
        && port_.setStopBits(kStopBits[stopBits_ - 1]) && port_.setParity(kParity[parity_])
        && port_.setFlowControl(QSerialPort::NoFlowControl);
}

void SerialPortService::close()
{
    ++openGeneration_;
    if (port_.isOpen())
        port_.close();
    port_.clearError();
}

bool SerialPortService::send(const QByteArray &bytes)
{
    if (!port_.isOpen())
        return false;
    if (bytes.isEmpty())
        return true;
    port_.clear(QSerialPort::AllDirections);
    if (port_.write(bytes) != bytes.size())
        return false;
    const QDeadlineTimer deadline(kWriteTimeoutMs);
    while (port_.isOpen() && port_.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!port_.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1))))
            break;
    }
    return port_.isOpen() && port_.bytesToWrite() == 0;
}

void SerialPortService::readAvailable()
{
    const QByteArray bytes = port_.readAll();
    const quint64 generation = openGeneration_;
    for (char byte : bytes) {
        // A handler may close the port; what is left of this read is then dropped.
        if (generation != openGeneration_)
            return;
        emit onByte(static_cast<unsigned char>(byte));
    }
}

void SerialPortService::handleError(QSerialPort::SerialPortError error)
{
    // Qt 6.4 reports a vanished device (a pulled adapter, a closed pseudo-terminal
    // end) as ReadError over and over at full CPU and keeps the port open; the
    // first report closes it. The next command meets the loss at its reopen.
    if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && port_.isOpen())
        close();
}

} // namespace quorvex
