// Port listing on Linux, from stat, readlink and sysfs alone: no device is
// opened (an open raises a real port's modem lines, which resets some boards).

#include "link/port_discovery.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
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

// The USB device a tty belongs to, found by walking up from its device folder
// to the first one that has a vendor id (its name is its place on the bus, as
// "1-1.2"); the folder just below it is the tty's interface ("1-1.2:1.0").
// Empty for a tty that is not on USB.
struct UsbDevice {
    std::string product; // as the adapter reports it, bytes
    AdapterIdentity adapter;
};

UsbDevice usbDeviceOf(std::string deviceFolder)
{
    UsbDevice usb;
    std::string below;
    for (int level = 0; level < 6 && deviceFolder.size() > 1; ++level) {
        struct stat st {};
        const std::size_t slash = deviceFolder.rfind('/');
        const std::string name = deviceFolder.substr(slash + 1);
        if (::stat((deviceFolder + "/idVendor").c_str(), &st) == 0) {
            usb.product = attribute(deviceFolder + "/product");
            usb.adapter.usbVendorId = attribute(deviceFolder + "/idVendor");
            usb.adapter.usbProductId = attribute(deviceFolder + "/idProduct");
            usb.adapter.serialNumber = linkNameText(attribute(deviceFolder + "/serial"));
            usb.adapter.usbLocation = name;
            if (below.size() > name.size() + 1 && below.compare(0, name.size() + 1, name + ':') == 0)
                usb.adapter.usbInterface = below.substr(name.size() + 1);
            return usb;
        }
        below = name;
        deviceFolder.erase(slash);
    }
    return usb;
}

// The links in <device folder>/serial/by-id by the device path each names (the
// first in byte order where several name one device). udev makes them
// relative ("../../ttyUSB0"); they are resolved by their text, so nothing is
// followed or opened.
std::map<std::string, std::string> byIdLinks(const std::string &deviceFolder)
{
    std::map<std::string, std::string> links;
    const std::string folder = deviceFolder + "/serial/by-id";
    for (const std::string &name : entryNames(folder)) {
        const std::string link = folder + '/' + name;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
        if (n <= 0 || n == ssize_t(sizeof target))
            continue;
        std::filesystem::path named(std::string(target, std::size_t(n)));
        if (named.is_relative())
            named = std::filesystem::path(folder) / named;
        links.emplace(named.lexically_normal().string(), link);
    }
    return links;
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
    const std::map<std::string, std::string> byId = byIdLinks(deviceFolder);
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
        UsbDevice usb = usbDeviceOf(device);
        if (const auto link = byId.find(std::filesystem::path(path).lexically_normal().string()); link != byId.end())
            usb.adapter.byIdPath = link->second;
        // A node that is not there (yet) gets an identity no device matches.
        const PortIdentity identity = systemPortIdentity(path).value_or(PortIdentity {path, {}, 0, -1});
        ports.push_back({path, usb.product.empty() ? name : linkNameText(usb.product), identity, usb.adapter});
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
