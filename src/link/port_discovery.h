#pragma once
// Port discovery: the COM ports present now, in the order the platform
// enumerates them, each with the number read out of its friendly name.
// Listing opens nothing: opening a real serial port raises its modem lines,
// which resets some boards.
//
// On Windows the ports come from SetupAPI (port_discovery_win.cpp) with their
// friendly names as the platform gives them. Outside Windows
// (port_discovery_posix.cpp) the friendly name is made up as
// "DESCRIPTION (DEVICE PATH) (COMn)", n from the PortRegistry, so the same
// reading finds the number everywhere. System ports are the serial devices
// that sysfs knows (/sys/class/tty entries with a device behind them, a
// legacy UART only when its type says one is fitted). Virtual ports come
// first: symbolic links to pseudo-terminals that programs on this machine
// place in <runtime folder>/quorvex/ports (see virtualPortFolder()); a link's
// name stands as its description and it is opened by its resolved path, so the
// exclusive lock belongs to the device itself. Each listed port is remembered
// by its device (PortIdentity), which every open checks again.

#include "link/port_identity.h"

#include <functional>
#include <string>
#include <vector>

namespace quorvex {

struct PortEntry {
    std::string friendlyName; // GBK
    int number = 0;
};

// "COM" ... ")" read with textBetween and textToInt; 0 when there is no designation.
int portNumberFromFriendlyName(const std::string &friendlyName);

std::vector<PortEntry> discoverPorts();

// The platform's own list, which discoverPorts() returns unless a test stands
// in (setPortSource): SetupAPI's COM ports with their friendly names on Windows
// (port_discovery_win.cpp); elsewhere numberPorts() of virtualPorts() followed
// by systemPorts() (port_discovery_posix.cpp). Empty when the platform refuses
// to list the devices.
std::vector<PortEntry> platformPorts();

// Tests may stand in for the platform's list of present ports; everything after
// the list runs as usual. An empty function restores the platform's list.
// The source belongs to the calling thread: other threads keep their own.
using PortSource = std::function<std::vector<PortEntry>()>;
void setPortSource(PortSource source);

// A present port as the platform layer reports it, before numbering.
struct PresentPort {
    std::string devicePath;
    std::string description; // UTF-8, for the operator's eyes only
    PortIdentity identity;   // what the port is, checked at every open
    AdapterIdentity adapter {}; // what the system knows of the adapter; empty for a virtual port
};

// The folder where programs offer pseudo-terminals as ports:
// $XDG_RUNTIME_DIR/quorvex/ports when XDG_RUNTIME_DIR is this user's own
// folder with mode 0700 (/tmp/runtime-USER in its place when the variable is
// unset, on the same terms); otherwise there is none (empty text) and no
// virtual port is listed. The folder itself need not exist yet.
std::string virtualPortFolder();
// The live pseudo-terminals offered there, in the links' byte order, decided
// from stat alone (a pseudo-terminal slave by its device number). Left out:
// dangling links and links to anything but a pseudo-terminal slave (the
// console, /dev/tty, /dev/ptmx, /dev/null, a real serial port); a terminal made
// after its link (the link's program died and a stranger got the number); a
// terminal whose owner is not the folder's owner; a terminal already listed
// under an earlier name.
std::vector<PresentPort> virtualPorts();
// The system's serial ports (ttyS with a UART fitted, ttyUSB, ttyACM, ...), in
// name order, each once, described by their USB product name where they have
// one, else by their name. A USB adapter's port carries its vendor and product
// id, serial number, place on the bus and interface (from the USB device
// above it in sysfs) and its link in <device folder>/serial/by-id.
std::vector<PresentPort> systemPorts();
// The same, read from `classFolder` (the tty class of sysfs) with the device
// nodes in `deviceFolder`; systemPorts() reads /sys/class/tty and /dev.
std::vector<PresentPort> systemPortsUnder(const std::string &classFolder, const std::string &deviceFolder);
// A link's name (bytes in any encoding) as shown, in UTF-8: as it is when it is
// valid UTF-8, else decoded from GBK when it is valid GBK, else with U+FFFD for
// what cannot be read.
std::string linkNameText(const std::string &name);
// Gives each port its number (PortRegistry, which keeps its description and
// adapter identity) and friendly name. A device already in the list (a virtual
// port that is also a system port) is left out the second time.
std::vector<PortEntry> numberPorts(const std::vector<PresentPort> &ports);

} // namespace quorvex
