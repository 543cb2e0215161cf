#pragma once
// Which listed port a user means. A COM number is this process's own and a
// device name (ttyUSB0) may move, so the selector is kept as the user gave it
// and resolved again before each session opens the port (selectPort); the open
// then checks the number's PortIdentity, as every open does.
//
//   COMn (any case; "\\.\COMn" too)  the port listed as COMn
//   a device path (starts with '/')  the listed port that is that device: its
//                                    path, its by-id link, or any link to it
//   serial=TEXT                      the listed adapter with that USB serial number
//   usb=LOCATION                     the listed adapter at that place on the bus
//                                    ("1-1.2"), or one port of it ("1-1.2:1.0")
//   anything else                    a virtual port by its name in the list
//
// Not handled here: messages. The caller words them, naming the port as the
// user wrote it (PortSelector::given).

#include "link/port_discovery.h"

#include <string>
#include <vector>

namespace quorvex {

enum class PortSelectorKind { ComName, DevicePath, SerialNumber, UsbLocation, Name };

struct PortSelector {
    PortSelectorKind kind = PortSelectorKind::Name;
    std::string value; // ComName: the number's digits; DevicePath: the path; the text after "serial=" or "usb="; Name: all
    std::string given; // as the user wrote it
    friend bool operator==(const PortSelector &, const PortSelector &) = default;
};

// Never fails: what is no COM name, path, serial= or usb= is a name. "serial="
// and "usb=" are matched without regard to case, their values exactly.
PortSelector parsePortSelector(const std::string &given);

enum class PortSelectResult {
    Found,        // `number` is the one listed port that matches
    TakenAsGiven, // a device path or COM number that the list lacks, opened as given (see below)
    NotFound,     // nothing listed matches
    Ambiguous,    // several listed ports match (one serial number on several ports); see `matches`
};

struct PortSelection {
    PortSelectResult result = PortSelectResult::NotFound;
    int number = 0;          // Found, TakenAsGiven: the number to open (SerialPortService::setPortNumber)
    std::string devicePath;  // Found, TakenAsGiven: the device that number names
    std::vector<int> matches; // Ambiguous: every matching number, in list order
    friend bool operator==(const PortSelection &, const PortSelection &) = default;
};

// The port `selector` names among `listed` (entries of discoverPorts(), or of
// numberPorts(virtualPorts()) when only virtual ports can match), read with
// the registry's path, description and adapter identity of each number.
// Matched in this order: a COM name, or the exact device path; then a virtual
// port's name; then, for a path, its by-id link or the file it finally names.
// The list lacks it:
//  - a device path is taken as given: the device at that path (links
//    resolved) as it is the first time this process takes it, under a number
//    that stays with that path for the life of the process, so a terminal that
//    later takes a freed path is refused at the open as an unlisted one is;
//  - a COM number the registry still knows (one listed earlier in this run,
//    whose adapter may come back; on Windows any COM number) is taken as given.
PortSelection selectPort(const PortSelector &selector, const std::vector<PortEntry> &listed);
// The same against the ports present now (discoverPorts()). Listing reads
// sysfs (a few milliseconds, more on a machine with many ports): call it before
// a session's connect, not inside its waits.
PortSelection selectPort(const PortSelector &selector);

} // namespace quorvex
