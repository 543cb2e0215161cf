#pragma once
// Exclusive access to a serial device on POSIX, as every program on the
// machine sees it, root included.
//
// Two marks say that a program holds a serial device, and both are honoured:
// - its lock file, LCK.. followed by the device path after /dev/ with each '/'
//   as '_' (LCK..ttyUSB0, LCK..pts_3), in the machine's lock folder. A lock
//   names its holder's process id: as ten ASCII characters and a newline (the
//   format Linux serial programs write), or on the first line followed by
//   further lines (the format this tool wrote before). A lock whose process
//   lives is never removed, however old; one whose process is gone is stale and
//   is replaced; one that names no process (empty, garbage) blocks the port.
// - the terminal's exclusive mode (TIOCEXCL), which the kernel enforces for
//   every user but root; for root this tool checks it itself (TIOCGEXCL).
//
// Only what this process set is ever undone: its own lock files, and the
// exclusive mode of terminals it put into that mode.

#include <string>
#include <string_view>
#include <sys/types.h>

namespace quorvex {

// The lock file's name for `devicePath` (without folder): "/dev/pts/3" gives "LCK..pts_3".
std::string lockFileName(const std::string &devicePath);

// The holder's process id that a lock file's contents name, in either format;
// 0 when they name none (empty, not a number, zero or negative).
pid_t lockHolderPid(std::string_view contents);

// Whether process `pid` exists (it may belong to another user).
bool processIsAlive(pid_t pid);

enum class LockResult {
    Taken,    // the lock file is ours now
    Held,     // another holder's lock (or one that names no process) is there
    NoFolder, // no lock folder this process may write
};

// One device's lock file and exclusive mode, held by this process.
class PortLock {
public:
    PortLock() = default;
    ~PortLock() { release(); }
    PortLock(const PortLock &) = delete;
    PortLock &operator=(const PortLock &) = delete;

    // Takes the lock file of `devicePath`. Safe against other programs doing the
    // same at the same moment: the file appears whole or not at all.
    LockResult take(const std::string &devicePath);

    // The terminal `fd` is in the exclusive mode of another program (one that
    // still has it open). Checked before exclusiveMode() on a freshly opened fd.
    static bool heldExclusivelyByAnother(int fd);
    // Puts terminal `fd` in exclusive mode; release() takes it out again before
    // the descriptor is closed. Harmless on a device that is no terminal.
    void holdExclusively(int fd);

    // Ends the exclusive mode this lock set; the descriptor must still be open.
    // Never touches a mode another program set.
    void endExclusiveMode();
    // endExclusiveMode(), then removes the lock file (only while it still names
    // this process). Harmless when nothing is held.
    void release();

    // The lock file's path while it is held; empty otherwise.
    const std::string &path() const { return path_; }

private:
    std::string path_;
    int slot_ = -1;      // entry in the table that the signal handler reads
    int exclusiveFd_ = -1;
};

} // namespace quorvex
