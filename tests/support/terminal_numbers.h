#pragma once
// Terminal numbers on demand, for the tests of a device whose terminal number
// another program took after it died.
//
// The kernel hands a freed /dev/pts/N to the next program that asks for a
// terminal, always the lowest free number. As root a test process can give
// itself a private terminal numbering at start (a mount namespace with a devpts
// instance of its own: numbers start at 0, and no other process takes one), so
// a freed number is deterministically the next one handed out. Without root the
// numbering is the machine's, and a number may go to someone else first.
// Header-only: the fault tests use it, and the simulator's own test, which
// must see every byte of its terminals and no stranger's.

#include "devsim/pty.h"

#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace terminals {

// Gives this process (and the programs it starts) a terminal numbering and
// serial lock files of its own; the lock files are named after the terminal's
// path, which other processes' terminals share. Call first thing in main(),
// before any thread starts: a mount namespace is per thread. False without root
// or where the kernel refuses; the machine's numbering then stays.
inline bool usePrivateNumbering()
{
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
        return false;
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount("devpts", "/dev/pts", "devpts", 0, "newinstance,ptmxmode=0666,mode=0620") == 0
        && ::mount("/dev/pts/ptmx", "/dev/ptmx", nullptr, MS_BIND, nullptr) == 0
        && ::mount("tmpfs", "/run/lock", "tmpfs", 0, "mode=1777") == 0;
}

// A stranger's program that got the terminal number of `path`: it holds its
// device end and its terminal end, as a shell in a terminal window does.
struct Stranger {
    std::unique_ptr<quorvex::devsim::Pty> pty;
    int terminalFd = -1;
    std::vector<std::unique_ptr<quorvex::devsim::Pty>> passedOver; // the lower numbers taken on the way
    ~Stranger()
    {
        if (terminalFd >= 0)
            ::close(terminalFd);
    }
    bool tookNumber() const { return pty != nullptr; }
    // What the terminal has received since it was made.
    std::string received() const { return pty ? pty->read(0) : std::string(); }
};

// Takes the lowest free numbers until it gets the one of `path`, now free;
// holds every number taken. Without a private numbering another program may
// get it first: then tookNumber() is false.
inline std::unique_ptr<Stranger> takeNumberOf(const std::string &path, int attempts = 512)
{
    auto stranger = std::make_unique<Stranger>();
    for (int i = 0; i < attempts; ++i) {
        auto pty = std::make_unique<quorvex::devsim::Pty>();
        if (!pty->isValid())
            break;
        if (pty->terminalPath() == path) {
            stranger->terminalFd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            stranger->pty = std::move(pty);
            return stranger;
        }
        stranger->passedOver.push_back(std::move(pty));
    }
    return stranger;
}

} // namespace terminals
