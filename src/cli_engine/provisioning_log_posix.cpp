#include "cli_engine/provisioning_log.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quorvex::cli {

namespace {

// As the kernel's own limit on links in one path.
constexpr int kMaxLinks = 40;
// Less room than this on the record's file system is a full disk: a few
// hundred lines, so the first unit is never written for a record that cannot hold it.
constexpr unsigned long long kLeastFreeBytes = 64 * 1024;

// What a walk found on its way, for the message.
struct Walk {
    int links = 0;
    std::string refused; // why it stopped where it did; empty: errno says
};

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
        }
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

// A folder that anyone may write to but only an entry's owner may change,
// such as /tmp: another user may have put a link or a file there for us.
bool isSharedSticky(const struct stat &folder) { return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH); }

// The kernel's protected-links rule: a link in such a folder is followed only
// when it is the caller's own or the folder owner's.
bool mayFollow(const struct stat &folder, const struct stat &link)
{
    return !isSharedSticky(folder) || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

int openPath(int at, const std::string &path, int flags, Walk &walk);

// `name`, one component in `folder`, opened without following a link; a link
// is then followed only where mayFollow allows.
int openComponent(int folder, const std::string &name, int flags, Walk &walk)
{
    struct stat folderInfo {};
    if (::fstat(folder, &folderInfo) != 0)
        return -1;
    const int fd = ::openat(folder, name.c_str(), flags | O_NOFOLLOW, 0644);
    struct stat info {};
    bool isLink = false;
    if (fd >= 0 && (flags & O_PATH)) {
        // A path handle opened with O_NOFOLLOW is the link itself.
        if (::fstat(fd, &info) != 0) {
            Fd closing(fd);
            return -1;
        }
        isLink = S_ISLNK(info.st_mode);
        if (isLink)
            ::close(fd);
    } else if (fd < 0) {
        // A link refused by O_NOFOLLOW: ELOOP as a rule, though some systems say EACCES.
        const int saved = errno;
        isLink = ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
        errno = saved;
    } else if (fd >= 0 && isSharedSticky(folderInfo)) {
        // The kernel's protected-regular rule: another user's file there may
        // have been put in our way.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid != ::geteuid()
            && info.st_uid != folderInfo.st_uid) {
            ::close(fd);
            walk.refused = "it is another user's file in a folder that anyone may write to";
            errno = EACCES;
            return -1;
        }
    }
    if (!isLink)
        return fd;
    if (++walk.links > kMaxLinks) {
        errno = ELOOP;
        return -1;
    }
    if (!mayFollow(folderInfo, info)) {
        walk.refused = name + " is another user's link in a folder that anyone may write to, which is not followed";
        errno = EACCES;
        return -1;
    }
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t size = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (size < 0 || size_t(size) >= target.size()) {
        errno = size < 0 ? errno : ENAMETOOLONG;
        return -1;
    }
    return openPath(folder, std::string(target.data(), size_t(size)), flags, walk);
}

// `path` from the folder `at`, one component at a time, so that every link on
// the way is looked at before it is followed.
int openPath(int at, const std::string &path, int flags, Walk &walk)
{
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (path.back() == '/' && !(flags & O_PATH)) {
        errno = EISDIR;
        return -1;
    }
    std::vector<std::string> parts;
    for (std::size_t begin = 0; begin < path.size();) {
        const std::size_t end = std::min(path.find('/', begin), path.size());
        if (end > begin && path.compare(begin, end - begin, ".") != 0)
            parts.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    Fd current(::openat(at, path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (current.fd < 0)
        return -1;
    if (parts.empty())
        return ::openat(current.fd, ".", flags, 0644);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next = openComponent(current.fd, parts[i], O_PATH | O_CLOEXEC, walk);
        if (next < 0)
            return -1;
        ::close(current.fd);
        current.fd = next;
    }
    return openComponent(current.fd, parts.back(), flags, walk);
}

} // namespace

int openAppending(const std::string &path, std::string &error)
{
    // Not blocking: a FIFO with no reader fails here instead of hanging, and
    // is refused below with any other file that is not a regular one.
    Walk walk;
    const int fd = openPath(AT_FDCWD, path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, walk);
    if (fd < 0) {
        error = walk.refused.empty() ? "cannot open the record " + path + ": " + std::strerror(errno)
                                     : "the record " + path + " is refused: " + walk.refused;
        return -1;
    }
    const auto refuse = [&](const std::string &why) {
        ::close(fd);
        error = "the record " + path + " is refused: " + why;
        return -1;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return refuse(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return refuse("it is not a regular file");
    // Root may write to anything; a file that nobody may write to was made so on purpose.
    if ((info.st_mode & 0222) == 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
        return refuse(std::string("it is read-only (mode ") + mode + ")");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool checkWritable(int fd, std::string &error)
{
    struct statvfs space {};
    if (::fstatvfs(fd, &space) == 0 && (space.f_flag & ST_RDONLY)) {
        error = "its file system is read-only";
        return false;
    }
    if (::fstatvfs(fd, &space) == 0 && space.f_frsize > 0
        && static_cast<unsigned long long>(space.f_bavail) * space.f_frsize < kLeastFreeBytes) {
        error = "its file system has no room left (under 64 KiB free)";
        return false;
    }
    if (::fsync(fd) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool writeWholeAndFlush(int fd, const std::string &bytes, std::string &error)
{
    // One write: with O_APPEND the line lands whole at the end. A short write
    // (a full disk) is reported, not continued, so no line is ever split.
    ssize_t written;
    do
        written = ::write(fd, bytes.data(), bytes.size());
    while (written < 0 && errno == EINTR);
    // What did land of a line that failed is taken back, so that the record
    // holds whole lines only, each one known to be on the disk.
    const auto takeBack = [&](ssize_t landed) {
        const off_t end = ::lseek(fd, 0, SEEK_END);
        if (landed > 0 && (end < landed || ::ftruncate(fd, end - landed) != 0))
            error += "; a part of the line is left at its end";
    };
    if (written != ssize_t(bytes.size())) {
        error = written < 0 ? std::strerror(errno) : "the disk took only a part of the line: a full disk?";
        takeBack(written);
        return false;
    }
    // A regular file only (openAppending), so the sync applies, and a failed one is a lost line.
    if (::fsync(fd) != 0) {
        error = std::string("the sync to the disk failed: ") + std::strerror(errno);
        takeBack(written);
        return false;
    }
    return true;
}

void closeAppending(int fd) { ::close(fd); }

std::string hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace quorvex::cli
