// A second program that holds a serial port, for the tests of exclusive access.
//
//   port_holder other PATH [lock] [exclusive]
//       as another Linux serial program: opens PATH, puts it in exclusive mode
//       (TIOCEXCL) with "exclusive", writes its lock file in the usual format
//       (its process id as ten characters and a newline) with "lock"; prints
//       "ready", holds the port until its input ends, then lets go as that
//       program would. "ended" instead exits at once, leaving the exclusive
//       mode set on a terminal nobody holds.
//   port_holder ours PATH
//       as this tool: opens PATH through SerialPort, with the lock files
//       released on SIGINT, SIGTERM and SIGHUP; prints "ready" and waits for a
//       signal.
#include "link/port_identity.h"
#include "link/port_lock_posix.h"
#include "link/serial_port.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int holdAsAnotherProgram(const std::string &path, bool lock, bool exclusive, bool endAtOnce)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::perror("port_holder: open");
        return 1;
    }
    if (exclusive && ::ioctl(fd, TIOCEXCL) != 0) {
        std::perror("port_holder: TIOCEXCL");
        return 1;
    }
    const std::string lockPath = "/var/lock/" + quorvex::lockFileName(path);
    if (lock) {
        FILE *file = std::fopen(lockPath.c_str(), "wx");
        if (!file) {
            std::perror("port_holder: lock file");
            return 1;
        }
        std::fprintf(file, "%10d\n", int(::getpid()));
        std::fclose(file);
    }
    if (endAtOnce)
        return 0; // the descriptor closes with the process; the mode stays with the terminal
    std::puts("ready");
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    if (exclusive)
        ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    if (lock)
        ::unlink(lockPath.c_str());
    return 0;
}

int holdAsThisTool(const std::string &path)
{
    quorvex::releasePortLocksOnSignals();
    const std::optional<quorvex::PortIdentity> identity = quorvex::terminalIdentity(path);
    quorvex::SerialPort port;
    if (!identity || port.open(*identity, quorvex::LineSettings {}, {}, {}) != quorvex::PortOpenError::None) {
        std::fputs("port_holder: the port did not open\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "other") == 0) {
        bool lock = false, exclusive = false, ended = false;
        for (int i = 3; i < argc; ++i) {
            lock = lock || std::strcmp(argv[i], "lock") == 0;
            exclusive = exclusive || std::strcmp(argv[i], "exclusive") == 0;
            ended = ended || std::strcmp(argv[i], "ended") == 0;
        }
        return holdAsAnotherProgram(argv[2], lock, exclusive, ended);
    }
    if (argc == 3 && std::strcmp(argv[1], "ours") == 0)
        return holdAsThisTool(argv[2]);
    std::fputs("usage: port_holder other PATH [lock] [exclusive] [ended] | ours PATH\n", stderr);
    return 2;
}
