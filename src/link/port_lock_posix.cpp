#include "link/port_lock_posix.h"

#include "link/serial_port.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvex {

namespace {

// Where lock files live: the first folder this process may write takes its
// lock, and a lock in force in either counts (on Debian /var/lock is a link to
// /run/lock). Where only a group may write them, the lock goes to /tmp, as it
// did before; other programs' locks are still read from the lock folders.
constexpr std::array<const char *, 2> kLockFolders = {"/var/lock", "/run/lock"};
constexpr const char *kFallbackLockFolder = "/tmp";

// The lock files (and exclusive modes) of this process, for the signal handler:
// a fixed table it can read without allocating or taking a lock.
constexpr int kSlotCount = 64;
constexpr std::size_t kSlotPathBytes = 256;
constexpr int kSlotFree = 0, kSlotBusy = 1, kSlotPublished = 2;
struct Slot {
    std::atomic<int> state {kSlotFree};
    std::atomic<int> exclusiveFd {-1};
    pid_t owner = 0; // a forked child inherits the table, never the locks
    char path[kSlotPathBytes] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);
Slot g_slots[kSlotCount];

int publishSlot(const std::string &path)
{
    if (path.size() >= kSlotPathBytes)
        return -1; // still held, just not released on a signal
    for (int i = 0; i < kSlotCount; ++i) {
        int expected = kSlotFree;
        if (!g_slots[i].state.compare_exchange_strong(expected, kSlotBusy))
            continue;
        std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
        g_slots[i].owner = ::getpid();
        g_slots[i].exclusiveFd.store(-1);
        g_slots[i].state.store(kSlotPublished, std::memory_order_release);
        return i;
    }
    return -1;
}

void withdrawSlot(int slot)
{
    if (slot >= 0)
        g_slots[slot].state.store(kSlotFree, std::memory_order_release);
}

// Reads the first line's process id in a signal handler: no allocation, only
// open, read and close.
pid_t lockPidAsyncSafe(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    char buf[32];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    long value = 0;
    bool digits = false;
    for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] >= '0' && buf[i] <= '9') {
            value = value * 10 + (buf[i] - '0');
            digits = true;
            if (value > INT_MAX)
                return 0;
        } else if (buf[i] == ' ' && !digits) {
            continue;
        } else {
            break;
        }
    }
    return digits ? pid_t(value) : 0;
}

void releaseOnSignal(int signalNumber)
{
    const int savedErrno = errno;
    const pid_t self = ::getpid();
    for (Slot &slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) != kSlotPublished || slot.owner != self)
            continue;
        const int fd = slot.exclusiveFd.load();
        if (fd >= 0)
            ::ioctl(fd, TIOCNXCL);
        if (lockPidAsyncSafe(slot.path) == self)
            ::unlink(slot.path);
    }
    // Then the signal takes its usual course: the default action, raised again
    // (it stays blocked until this handler returns).
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signalNumber, &byDefault, nullptr);
    ::raise(signalNumber);
    errno = savedErrno;
}

struct ExistingLock {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    pid_t pid = 0; // 0: names no process (or could not be read)
};

ExistingLock examine(const std::string &path)
{
    ExistingLock lock;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return lock;
        // There, but not readable as a lock (another user's private file, a
        // link): it names no process we can see, so it blocks.
        struct stat st {};
        lock.exists = ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
        lock.device = st.st_dev;
        lock.inode = st.st_ino;
        return lock;
    }
    struct stat st {};
    ::fstat(fd, &st);
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    lock.exists = true;
    lock.device = st.st_dev;
    lock.inode = st.st_ino;
    lock.pid = n > 0 ? lockHolderPid(std::string_view(buf, std::size_t(n))) : 0;
    return lock;
}

// A lock that keeps the port from us: it names a live process, or none at all.
bool inForce(const ExistingLock &lock) { return lock.exists && (lock.pid == 0 || processIsAlive(lock.pid)); }

// "<pid as ten characters>\n<program>\n<host>\n": the program is the name
// of this process's executable, which is what a Qt program compares.
std::string lockFileText()
{
    char pid[16];
    std::snprintf(pid, sizeof pid, "%10d\n", int(::getpid()));
    std::string program;
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        const std::string_view path(exe, std::size_t(n));
        program = std::string(path.substr(path.rfind('/') + 1));
    }
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    return std::string(pid) + program + '\n' + host + '\n';
}

std::string uniqueName(const std::string &folder, const char *prefix)
{
    static std::atomic<unsigned> counter {0};
    return folder + '/' + prefix + std::to_string(::getpid()) + '.' + std::to_string(counter.fetch_add(1));
}

// Puts `from` at `to` unless something is there already; 0 or the errno.
int placeWithoutReplacing(const std::string &from, const std::string &to)
{
    if (::link(from.c_str(), to.c_str()) == 0)
        return 0;
    if (errno == EEXIST)
        return EEXIST;
    // A file system without hard links may still rename without replacing.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    return errno;
}

// Whether a process other than this one has the device of `fd` open.
bool openElsewhere(int fd)
{
    struct stat mine {};
    if (::fstat(fd, &mine) != 0)
        return true;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return true; // cannot tell: the mode stands
    const std::string self = std::to_string(::getpid());
    bool found = false;
    while (!found) {
        const dirent *process = ::readdir(proc);
        if (!process)
            break;
        if (process->d_name[0] < '1' || process->d_name[0] > '9' || self == process->d_name)
            continue;
        const std::string fdFolder = std::string("/proc/") + process->d_name + "/fd";
        DIR *fds = ::opendir(fdFolder.c_str());
        if (!fds)
            continue;
        while (const dirent *entry = ::readdir(fds)) {
            if (entry->d_name[0] == '.')
                continue;
            struct stat theirs {};
            // stat, not open: the link leads to the very node, and nothing is opened.
            if (::stat((fdFolder + '/' + entry->d_name).c_str(), &theirs) == 0 && S_ISCHR(theirs.st_mode)
                && theirs.st_rdev == mine.st_rdev && theirs.st_dev == mine.st_dev) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

} // namespace

std::string lockFileName(const std::string &devicePath)
{
    std::string name = devicePath.rfind("/dev/", 0) == 0 ? devicePath.substr(5) : devicePath;
    std::replace(name.begin(), name.end(), '/', '_');
    return "LCK.." + name;
}

pid_t lockHolderPid(std::string_view contents)
{
    std::string_view line = contents.substr(0, contents.find('\n'));
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && blank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && blank(line.back()))
        line.remove_suffix(1);
    if (line.empty() || line.size() > 10)
        return 0;
    long long value = 0;
    for (const char c : line) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value > 0 && value <= INT_MAX ? pid_t(value) : 0;
}

bool processIsAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

LockResult PortLock::take(const std::string &devicePath)
{
    release();
    const std::string name = lockFileName(devicePath);
    std::string folder; // where ours goes
    std::vector<std::string> seen;
    for (const char *candidate : kLockFolders) {
        char real[PATH_MAX];
        struct stat st {};
        if (!::realpath(candidate, real) || ::stat(real, &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        if (std::find(seen.begin(), seen.end(), real) != seen.end())
            continue;
        seen.emplace_back(real);
        if (folder.empty() && ::faccessat(AT_FDCWD, real, W_OK | X_OK, AT_EACCESS) == 0)
            folder = real; // looked at below, as it is taken
        else if (inForce(examine(std::string(real) + '/' + name)))
            return LockResult::Held;
    }
    if (folder.empty() && ::faccessat(AT_FDCWD, kFallbackLockFolder, W_OK | X_OK, AT_EACCESS) == 0)
        folder = kFallbackLockFolder;
    if (folder.empty())
        return LockResult::NoFolder;

    // Written whole under a name of our own, then linked into place: no reader
    // ever sees half a lock, and of two programs that try at once one wins.
    // The first line is the one Linux serial programs write and read (the
    // process id as ten characters and a newline); the program's name and the
    // host follow, as QLockFile writes them, without which a Qt program takes
    // the lock for stale and replaces it. So both kinds see our lock. Not synced
    // to disk: the lock folder is a tmpfs that a restart empties, and a lock only
    // means something while its process lives.
    const std::string lockPath = folder + '/' + name;
    const std::string temp = uniqueName(folder, "LTMP.");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return LockResult::NoFolder;
    const std::string text = lockFileText();
    const int length = int(text.size());
    const bool written = ::fchmod(fd, 0644) == 0 && ::write(fd, text.data(), text.size()) == length;
    ::close(fd);
    if (!written) {
        ::unlink(temp.c_str());
        return LockResult::NoFolder;
    }

    LockResult result = LockResult::Held;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int placed = placeWithoutReplacing(temp, lockPath);
        if (placed == 0) {
            result = LockResult::Taken;
            break;
        }
        if (placed != EEXIST) {
            result = LockResult::NoFolder;
            break;
        }
        const ExistingLock existing = examine(lockPath);
        if (!existing.exists)
            continue; // removed meanwhile
        if (inForce(existing))
            break;
        // Stale. Moved aside under a name of our own before it is removed, so
        // that a lock another program placed meanwhile is never the one deleted.
        const std::string aside = uniqueName(folder, "LSTALE.");
        if (::rename(lockPath.c_str(), aside.c_str()) != 0) {
            if (errno == ENOENT)
                continue;
            break; // not ours to remove (another user's, in a folder that keeps them)
        }
        struct stat moved {};
        if (::lstat(aside.c_str(), &moved) == 0 && moved.st_dev == existing.device && moved.st_ino == existing.inode) {
            ::unlink(aside.c_str());
            continue;
        }
        // A new holder came between the look and the move: its lock goes back.
        // Should the place be taken once more meanwhile, that lock holds it.
        if (::link(aside.c_str(), lockPath.c_str()) != 0 && errno != EEXIST)
            break; // the lock stays under the name aside rather than be lost
        ::unlink(aside.c_str());
        break;
    }
    ::unlink(temp.c_str()); // after a link the lock has its own name; a rename left nothing here
    if (result == LockResult::Taken) {
        path_ = lockPath;
        slot_ = publishSlot(lockPath);
    }
    return result;
}

bool PortLock::heldExclusivelyByAnother(int fd)
{
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) != 0 || exclusive == 0)
        return false;
    // The mode outlives its holder while the terminal stays (a pseudo-terminal's
    // other end still open): it is another program's only while one has it open.
    return openElsewhere(fd);
}

void PortLock::holdExclusively(int fd)
{
    if (::ioctl(fd, TIOCEXCL) != 0)
        return;
    exclusiveFd_ = fd;
    if (slot_ >= 0)
        g_slots[slot_].exclusiveFd.store(fd);
}

void PortLock::endExclusiveMode()
{
    if (exclusiveFd_ < 0)
        return;
    if (slot_ >= 0)
        g_slots[slot_].exclusiveFd.store(-1);
    ::ioctl(exclusiveFd_, TIOCNXCL);
    exclusiveFd_ = -1;
}

void PortLock::release()
{
    endExclusiveMode();
    if (path_.empty())
        return;
    withdrawSlot(slot_);
    slot_ = -1;
    // Only while it is still ours: a program that broke it has its own there now.
    if (examine(path_).pid == ::getpid())
        ::unlink(path_.c_str());
    path_.clear();
}

void releasePortLocksOnSignals()
{
    static std::atomic<bool> installed {false};
    if (installed.exchange(true))
        return;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (::sigaction(signalNumber, nullptr, &previous) != 0)
            continue;
        // An ignored signal stays ignored (nohup), and a program's own handler stays its own.
        if ((previous.sa_flags & SA_SIGINFO) || previous.sa_handler != SIG_DFL)
            continue;
        struct sigaction release {};
        release.sa_handler = releaseOnSignal;
        sigemptyset(&release.sa_mask);
        sigaddset(&release.sa_mask, SIGINT);
        sigaddset(&release.sa_mask, SIGTERM);
        sigaddset(&release.sa_mask, SIGHUP);
        ::sigaction(signalNumber, &release, nullptr);
    }
}

} // namespace quorvex
