// Port listing on Linux, from stat, readlink and sysfs alone: no device is
// opened (an open raises a real port's modem lines, which resets some boards).

#include "link/port_discovery.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace quorvex {

namespace {

// Unix98 pseudo-terminal slaves (/dev/pts/N) have these majors; the console,
// /dev/tty, /dev/ptmx (5), virtual consoles (4) and memory devices (1) do not.
constexpr unsigned kFirstPtySlaveMajor = 136, kLastPtySlaveMajor = 143;

bool isPseudoTerminalSlave(const struct stat &st)
{
    return S_ISCHR(st.st_mode) && major(st.st_rdev) >= kFirstPtySlaveMajor && major(st.st_rdev) <= kLastPtySlaveMajor;
}

// A folder's entries as the bytes they are, in byte order; "." and ".." left out.
std::vector<std::string> entryNames(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// A sysfs attribute's first line; empty when it is not there.
std::string attribute(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    std::string text = n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
    return text.substr(0, text.find('\n'));
}

// The product name of the USB device a tty belongs to, found by walking up
// from its device folder to the one that has a vendor id; empty for others.
std::string usbProductName(std::string deviceFolder)
{
    for (int level = 0; level < 6 && deviceFolder.size() > 1; ++level) {
        struct stat st {};
        if (::stat((deviceFolder + "/idVendor").c_str(), &st) == 0)
            return attribute(deviceFolder + "/product");
        deviceFolder.erase(deviceFolder.rfind('/'));
    }
    return {};
}

std::string userName()
{
    passwd entry {};
    passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_name;
    return std::to_string(::geteuid());
}

} // namespace

std::string virtualPortFolder()
{
    // Without the variable, the folder programs have used in its place.
    const char *variable = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtime = variable && *variable ? std::string(variable) : "/tmp/runtime-" + userName();
    struct stat st {};
    // Only a folder no one else may write: a link placed there by another user
    // would be a port the operator never offered.
    if (runtime.front() != '/' || ::stat(runtime.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)
        || st.st_uid != ::geteuid() || (st.st_mode & 0777) != 0700)
        return {};
    return runtime + "/quorvex/ports";
}

std::vector<PresentPort> virtualPorts()
{
    std::vector<PresentPort> ports;
    const std::string folder = virtualPortFolder();
    struct stat folderInfo {};
    if (folder.empty() || ::stat(folder.c_str(), &folderInfo) != 0)
        return ports;
    std::set<std::pair<std::uint64_t, std::int64_t>> listed; // terminals already listed, by number and creation time
    for (const std::string &name : entryNames(folder)) {
        const std::string linkPath = folder + '/' + name;
        struct stat link {};
        struct stat target {};
        if (::lstat(linkPath.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            continue;
        if (::stat(linkPath.c_str(), &target) != 0 || !isPseudoTerminalSlave(target))
            continue; // dangling, or no pseudo-terminal
        // Only the folder owner's own terminals: a link may point anywhere,
        // and another user's terminal (root's included) is no port of ours.
        if (target.st_uid != folderInfo.st_uid)
            continue;
        // A terminal made after its link took a freed number: the program that
        // placed the link is gone, and the terminal is a stranger's.
        const std::int64_t linkedAt = std::min(nanosecondsOf(link.st_ctim), nanosecondsOf(link.st_mtim));
        if (nanosecondsOf(target.st_ctim) > linkedAt)
            continue;
        const std::pair<std::uint64_t, std::int64_t> device(std::uint64_t(target.st_rdev), nanosecondsOf(target.st_ctim));
        if (listed.count(device) != 0)
            continue; // the same terminal under a later name
        char resolved[PATH_MAX];
        if (!::realpath(linkPath.c_str(), resolved))
            continue;
        listed.insert(device);
        const std::string devicePath(resolved);
        ports.push_back({devicePath, linkNameText(name), PortIdentity {devicePath, linkPath, device.first, device.second}});
    }
    return ports;
}

std::vector<PresentPort> systemPorts() { return systemPortsUnder("/sys/class/tty", "/dev"); }

std::vector<PresentPort> systemPortsUnder(const std::string &classFolder, const std::string &deviceFolder)
{
    std::vector<PresentPort> ports;
    for (const std::string &name : entryNames(classFolder)) {
        const std::string entry = classFolder + '/' + name;
        // Virtual terminals (the console, tty1, ptmx, ...) have no device behind them.
        char device[PATH_MAX];
        if (!::realpath((entry + "/device").c_str(), device))
            continue;
        // The legacy UART driver makes ttyS0..ttyS31 whether or not a UART is
        // fitted; type 0 says none is.
        if (name.rfind("ttyS", 0) == 0 && attribute(entry + "/type") == "0")
            continue;
        const std::string path = deviceFolder + '/' + name;
        const std::string product = usbProductName(device);
        // A node that is not there (yet) gets an identity no device matches.
        const PortIdentity identity = systemPortIdentity(path).value_or(PortIdentity {path, {}, 0, -1});
        ports.push_back({path, product.empty() ? name : linkNameText(product), identity});
    }
    return ports;
}

std::vector<PortEntry> platformPorts()
{
    std::vector<PresentPort> ports = virtualPorts();
    const std::vector<PresentPort> system = systemPorts();
    ports.insert(ports.end(), system.begin(), system.end());
    return numberPorts(ports);
}

} // namespace quorvex
