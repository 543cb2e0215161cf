#pragma once
// Which port a --port names: whatever the port selector knows (link/port_selector.h:
// a COM name in any case, a device path or a link to it, serial=TEXT, usb=LOCATION,
// a virtual port's name); without --port, the first listed port, as the window
// starts with. A device path that the list does not hold is taken as given (the
// operator named it), and fails at the open when it is absent.

#include "cli_engine/unit_status.h"

#include <string>
#include <vector>

namespace quorvex::cli {

struct ListedPort {
    std::string comName;     // "COM3"
    std::string path;        // the device path the port is opened by
    std::string description; // a virtual port's name, or the adapter's description (UTF-8)
    int number = 0;          // the port registry's number, by which a session opens it
    bool operator==(const ListedPort &) const = default;
};

// The ports present now, in the window's order (virtual ports first).
std::vector<ListedPort> listPorts();
// The virtual ports alone: the head of that list, with the same COM names, but
// without asking the platform for its adapters (which takes tens of
// milliseconds). Enough when every --port names one of them.
std::vector<ListedPort> listVirtualPorts();

struct PortChoice {
    std::string shownName; // the listed COM name, else what was given
    std::string path;      // empty when nothing matched (error says why)
    std::string error;
    UnitStatus status = UnitStatus::Done; // when nothing matched: NoPortListed or NoSuchPort
    bool listed = false; // names a port of the list given
    int number = 0;      // the listed port's number; 0 for a path taken as given
    bool ambiguous = false; // several listed ports match: a usage error (error names them)
};

// Resolved through selectPort against the numbers of `listed`, read with what
// the port registry holds for them (path, description, adapter identity).
PortChoice choosePort(const std::string &given, const std::vector<ListedPort> &listed);
PortChoice firstPort(const std::vector<ListedPort> &listed);

} // namespace quorvex::cli
