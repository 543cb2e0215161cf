#include "cli/provisioning_log.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace quorvex::cli {

int openAppending(const std::string &path, std::string &error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        error = "cannot open the log " + path + ": " + std::strerror(errno);
    return fd;
}

bool writeWholeAndFlush(int fd, const std::string &bytes)
{
    // One write: with O_APPEND the line lands whole at the end. A short write
    // (a full disk) is reported, not continued, so no line is ever split.
    ssize_t written;
    do
        written = ::write(fd, bytes.data(), bytes.size());
    while (written < 0 && errno == EINTR);
    if (written != ssize_t(bytes.size()))
        return false;
    return ::fsync(fd) == 0 || errno == EINVAL; // a pipe or terminal cannot be synced
}

void closeAppending(int fd) { ::close(fd); }

} // namespace quorvex::cli
