// SerialPort on termios. The device is opened non-blocking and never becomes
// this process's controlling terminal; one reader thread sleeps in poll() on
// the device and on a wake pipe, so an idle port costs no processor time and
// close() ends the thread at once.

#include "link/serial_port.h"

#include "link/port_lock_posix.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace quorvex {

struct SerialPort::Impl {
    int fd = -1;
    mutable std::mutex fdLock; // fd as queuedInput() sees it from other threads
    int wakeRead = -1, wakeWrite = -1;
    std::thread reader;
    // Held by the reader while it reads and hands bytes on, and by purge() and
    // queuedInput(): no byte read before a purge is handed on after it, and no
    // byte is out of the driver's queue without having been handed on.
    mutable std::mutex readLock;
    PortLock lock;
    BytesArrived onBytes;
    DeviceLost onLost;
    int openError = 0; // errno of the call that failed the last open

    void readLoop();
};

namespace {

constexpr int kReadChunkBytes = 4096;

struct Speed {
    int bitsPerSecond;
    speed_t code;
};
constexpr Speed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool applySettings(int fd, const LineSettings &s)
{
    termios t {};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    ::cfmakeraw(&t);
    t.c_cflag &= ~tcflag_t(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    if (s.dataBits < 5 || s.dataBits > 8)
        return false;
    t.c_cflag |= kSizes[s.dataBits - 5];
    switch (s.stopBits) {
    case 1:
        break;
    case 2: // one and a half: what a UART sends for two at five data bits
        if (s.dataBits != 5)
            return false;
        t.c_cflag |= CSTOPB;
        break;
    case 3:
        t.c_cflag |= CSTOPB;
        break;
    default:
        return false;
    }
    switch (s.parity) {
    case 0:
        break;
    case 1:
        t.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        t.c_cflag |= PARENB;
        break;
    case 3:
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case 4:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        return false;
    }
    if (s.parity != 0 && s.parityCheck == 1)
        t.c_iflag |= INPCK;
    // One byte satisfies a read, so an empty read means a hang-up and never
    // "nothing yet" (the descriptor is non-blocking: that is EAGAIN).
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    speed_t code = 0;
    for (const Speed &speed : kSpeeds) {
        if (speed.bitsPerSecond == s.baudRate)
            code = speed.code;
    }
    if (code == 0 || ::cfsetispeed(&t, code) != 0 || ::cfsetospeed(&t, code) != 0)
        return false;
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

PortOpenError errorOfOpen(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return PortOpenError::NoRights;
    case EBUSY: // another program's exclusive mode, as the kernel enforces it
        return PortOpenError::Busy;
    default: // ENOENT, ENXIO, ENODEV, EIO (a terminal whose other end is gone), ...
        return PortOpenError::NotFound;
    }
}

} // namespace

SerialPort::SerialPort() : impl_(std::make_unique<Impl>()) {}

SerialPort::~SerialPort() { close(); }

PortOpenError SerialPort::open(const PortIdentity &identity, const LineSettings &settings, BytesArrived onBytes,
                               DeviceLost onLost)
{
    close();
    Impl &p = *impl_;
    p.openError = 0;
    // Nothing reaches a device that is no longer the one listed.
    if (!pathStillNamesDevice(identity))
        return PortOpenError::NotFound;
    switch (p.lock.take(identity.devicePath)) {
    case LockResult::Taken:
        break;
    case LockResult::Held:
        return PortOpenError::Busy;
    case LockResult::NoFolder:
        // Without a lock no other program would see us; refused as held, unless
        // this user could not open the device anyway.
        if (::faccessat(AT_FDCWD, identity.devicePath.c_str(), R_OK | W_OK, AT_EACCESS) != 0 && errno == EACCES) {
            p.openError = EACCES;
            return PortOpenError::NoRights;
        }
        return PortOpenError::Busy;
    }
    const int fd = ::open(identity.devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        p.openError = errno;
        p.lock.release();
        return errorOfOpen(p.openError);
    }
    // `code`: the errno of the call that failed, 0 for a refusal of our own.
    const auto fail = [&p, fd](PortOpenError error, int code = 0) {
        p.openError = code;
        p.lock.endExclusiveMode();
        ::close(fd);
        p.lock.release();
        return error;
    };
    // Checked on the descriptor itself, before any setting, purge or byte: the
    // path may have been given to another device since the check above.
    if (!descriptorIsDevice(identity, fd))
        return fail(PortOpenError::NotFound);
    if (PortLock::heldExclusivelyByAnother(fd))
        return fail(PortOpenError::Busy);
    p.lock.holdExclusively(fd);
    errno = 0;
    if (!applySettings(fd, settings)) // a value termios cannot express fails before any call: EINVAL
        return fail(PortOpenError::Settings, errno != 0 ? errno : EINVAL);
    // RTS on; a pseudo-terminal has no modem lines and refuses, which is fine.
    int rts = TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &rts);
    // What the driver holds from before this open belongs to no exchange of ours.
    ::tcflush(fd, TCIOFLUSH);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail(PortOpenError::NotFound, errno);
    {
        std::lock_guard guard(p.fdLock);
        p.fd = fd;
    }
    p.wakeRead = wake[0];
    p.wakeWrite = wake[1];
    p.onBytes = std::move(onBytes);
    p.onLost = std::move(onLost);
    p.reader = std::thread([&p] { p.readLoop(); });
    return PortOpenError::None;
}

void SerialPort::Impl::readLoop()
{
    char buffer[kReadChunkBytes];
    for (;;) {
        pollfd watched[2] = {{fd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[1].revents != 0)
            return; // close()
        const short events = watched[0].revents;
        if (events == 0)
            continue;
        bool lost = (events & POLLNVAL) != 0;
        if (!lost) {
            std::lock_guard guard(readLock);
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                if (onBytes)
                    onBytes(std::string_view(buffer, std::size_t(n)));
            } else if (n == 0) {
                lost = true; // hung up
            } else if (errno == EAGAIN || errno == EINTR) {
                lost = (events & (POLLHUP | POLLERR)) != 0;
            } else {
                lost = true; // EIO: the device end went away
            }
        }
        if (lost)
            break;
    }
    // Reported once, and this thread reads no more: a vanished device would
    // otherwise poll as ready for ever.
    if (onLost)
        onLost();
}

void SerialPort::close()
{
    Impl &p = *impl_;
    if (p.fd < 0)
        return;
    if (p.reader.joinable()) {
        const char wake = 1;
        [[maybe_unused]] const ssize_t n = ::write(p.wakeWrite, &wake, 1);
        p.reader.join();
    }
    ::close(p.wakeRead);
    ::close(p.wakeWrite);
    p.wakeRead = p.wakeWrite = -1;
    p.lock.endExclusiveMode();
    {
        std::lock_guard guard(p.fdLock);
        ::close(p.fd);
        p.fd = -1;
    }
    p.lock.release(); // once the device is closed, so the next holder finds it free
    p.onBytes = nullptr;
    p.onLost = nullptr;
}

bool SerialPort::isOpen() const { return impl_->fd >= 0; }

int SerialPort::lastSystemError() const { return impl_->openError; }

std::string systemErrorText(int code) { return std::strerror(code); }

void SerialPort::purge()
{
    Impl &p = *impl_;
    if (p.fd < 0)
        return;
    std::lock_guard guard(p.readLock);
    ::tcflush(p.fd, TCIOFLUSH);
}

bool SerialPort::write(std::string_view bytes, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const int fd = impl_->fd;
    if (fd < 0)
        return false;
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        // The driver's queue is full: wait until it takes more, up to the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd writable {fd, POLLOUT, 0};
        if (::poll(&writable, 1, int(left)) < 0 && errno != EINTR)
            return false;
        if (writable.revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
    }
    return true; // taken by the driver, which is what the caller waits for
}

int SerialPort::queuedInput() const
{
    // After a read in progress, so that a byte is either still queued or
    // already handed to BytesArrived, never in between.
    std::lock_guard reading(impl_->readLock);
    std::lock_guard guard(impl_->fdLock);
    int queued = 0;
    if (impl_->fd < 0 || ::ioctl(impl_->fd, FIONREAD, &queued) != 0)
        return 0;
    return queued;
}

} // namespace quorvex
