#pragma once
// What a listed port was when it was listed: the device, not its path.
//
// A path is not a device. The kernel hands a freed /dev/pts/N to the next
// program that asks for a terminal, often within milliseconds, and a link left
// behind by a program that died points at whatever terminal now has its number.
// A listed port therefore remembers what it named: a virtual port its link and
// the terminal's device number and creation time (a reused number is a new node
// with a new time); a system port its path and device number (an adapter plugged
// in again is the same port). Every open checks that the port still names that
// device, so the tool never writes to a terminal it did not list.
//
// On Windows a COM number names the port: the identity is its device path
// ("\\.\COMn") alone, and the checks below are POSIX only.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace quorvex {

struct PortIdentity {
    std::string devicePath;       // what is opened: a virtual port's resolved terminal, or the system path
    std::string linkPath;         // a virtual port's link as bytes; empty for a system port
    std::uint64_t deviceNumber = 0; // st_rdev of the device node
    std::int64_t createdNs = -1;  // the node's st_ctime in ns; -1: not compared (a system port's node,
                                  // which udev may touch, keeps its identity by path and number)
    friend bool operator==(const PortIdentity &, const PortIdentity &) = default;
};

// The terminal at `path` as it is now (device number and creation time), opened
// by `path` and reached through `linkPath` when one is given; nullopt when no
// character device is there.
std::optional<PortIdentity> terminalIdentity(const std::string &path, const std::string &linkPath = {});
// The system port at `path` as it is now (path and device number); nullopt when
// no character device is there.
std::optional<PortIdentity> systemPortIdentity(const std::string &path);

// What the system knows of the adapter behind a port, by which an operator
// tells ports apart from one run to the next: a COM number is this process's
// own, and an adapter plugged in again may get another device name. Read when
// the port is listed, without opening anything (Linux: sysfs and the
// /dev/serial/by-id links); a text the system does not know stays empty (a
// pseudo-terminal, a UART on the board). Not checked at open: PortIdentity is.
// Texts in UTF-8.
struct AdapterIdentity {
    std::string usbVendorId;  // four hex digits as the system gives them ("0403"); empty: no USB device
    std::string usbProductId; // "6001"
    std::string serialNumber; // the USB serial number the adapter reports
    std::string usbLocation;  // the USB device's place on the bus: its sysfs name ("1-1.2")
    std::string usbInterface; // which interface of the device the port is ("1.0"), for adapters with several ports
    std::string byIdPath;     // the udev link that names the adapter ("/dev/serial/by-id/usb-...-if00-port0")
    friend bool operator==(const AdapterIdentity &, const AdapterIdentity &) = default;
};

// "0403:6001", or the empty text when either id is unknown.
inline std::string usbIdText(const AdapterIdentity &adapter)
{
    if (adapter.usbVendorId.empty() || adapter.usbProductId.empty())
        return {};
    return adapter.usbVendorId + ':' + adapter.usbProductId;
}

// A node's time stamp (st_ctim, st_mtim) in nanoseconds.
inline std::int64_t nanosecondsOf(const timespec &t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// Checked before an open, by path: the device path still has the listed device.
bool pathStillNamesDevice(const PortIdentity &identity);
// Checked on the open descriptor `fd` after an open, so nothing can swap the
// device between check and use: `fd` is the listed device, and a virtual port's
// link still resolves to it.
bool descriptorIsDevice(const PortIdentity &identity, int fd);

} // namespace quorvex
