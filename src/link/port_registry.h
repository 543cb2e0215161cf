#pragma once
// Outside Windows a serial port has a device path, not a COM number. The
// registry gives each device a COM number that stays the same for the life of
// the process (the lowest free number from 1, in the order first seen), so the
// rest of the system can speak of ports by number as on Windows. A device is
// what PortIdentity names: a terminal by its device number and creation time
// (the same terminal under another link name keeps its number; a new terminal
// that took a freed path gets a new one), a system port by its path and device
// number. Port discovery fills the registry; the serial port service maps a
// number back to the identity it checks before it writes a byte.
// On Windows number n is "\\.\COMn" and needs no registry.
// Safe to call from any thread: every session of the process shares it.

#include "link/port_identity.h"

#include <optional>
#include <string>

namespace quorvex {

class PortRegistry {
public:
    // The number of the device `identity` names, assigning the lowest free one on
    // first sight; the identity stored for it becomes this one (its link may differ).
    static int numberFor(const PortIdentity &identity);
    // The number of the terminal (or other device) at `devicePath` as it is now,
    // opened by that path; a path with no device behind it gets a number that no
    // open accepts.
    static int numberFor(const std::string &devicePath);
    // What `number` named when it was last listed; nullopt when none is known.
    static std::optional<PortIdentity> identityFor(int number);
    // The device path of `number`, or the empty text when none is known.
    static std::string devicePathFor(int number);
    // Where an operator reads which device a number stands for (UTF-8, shown
    // as the port box's tooltip and by quorvex-cli's port listing).
    static void setDescription(int number, const std::string &description);
    static std::string descriptionFor(int number);
    // What the system knew of the adapter behind `number` when it was last
    // listed (port_identity.h); all empty when nothing is known.
    static void setAdapter(int number, const AdapterIdentity &adapter);
    static AdapterIdentity adapterFor(int number);
};

} // namespace quorvex
