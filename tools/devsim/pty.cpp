#include "pty.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace quorvex::devsim {

Pty::Pty()
{
    int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0) {
        ::close(fd);
        return;
    }
    char name[128] = {};
    if (::ptsname_r(fd, name, sizeof name) != 0) {
        ::close(fd);
        return;
    }
    // Raw on the terminal side, so no byte is translated or eaten by line discipline.
    // Set through a short-lived descriptor: the settings belong to the terminal, not the descriptor.
    int term = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (term >= 0) {
        termios tio {};
        if (::tcgetattr(term, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(term, TCSANOW, &tio);
        }
        ::close(term);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    deviceFd_ = fd;
    terminalPath_ = name;
}

Pty::~Pty()
{
    closeDeviceEnd();
    if (reservedTerminalFd_ >= 0)
        ::close(reservedTerminalFd_);
}

void Pty::closeDeviceEnd()
{
    if (deviceFd_ >= 0) {
        // The terminal's number is free again once both ends are closed, and the
        // next pseudo-terminal made on this machine may get it: a program still
        // pointed at the old path would then open someone else's. Holding the
        // terminal end keeps the number taken (the path itself goes away) until
        // this object goes.
        if (reservedTerminalFd_ < 0)
            reservedTerminalFd_ = ::open(terminalPath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ::close(deviceFd_);
        deviceFd_ = -1;
    }
}

bool Pty::write(std::string_view bytes)
{
    std::size_t done = 0;
    while (deviceFd_ >= 0 && done < bytes.size()) {
        ssize_t n = ::write(deviceFd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p {deviceFd_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else {
            return false;
        }
    }
    return deviceFd_ >= 0;
}

std::ptrdiff_t Pty::nonblockingWrite(std::string_view bytes)
{
    if (deviceFd_ < 0)
        return -1;
    for (;;) {
        ssize_t n = ::write(deviceFd_, bytes.data(), bytes.size());
        if (n >= 0)
            return n;
        if (errno == EAGAIN)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

std::string Pty::read(int timeoutMs)
{
    std::string out;
    if (deviceFd_ < 0)
        return out;
    pollfd p {deviceFd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN))
        return out;
    char buf[512];
    for (;;) {
        ssize_t n = ::read(deviceFd_, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, std::size_t(n));
    }
    return out;
}

} // namespace quorvex::devsim
