#pragma once
// Windows only: lists the COM ports that are present through SetupAPI.
// Plain Win32, no Qt, so the enumeration can be checked and reasoned about on
// its own; the port discovery turns each name into a port number.

#include <string>
#include <vector>

namespace quorvex {

// The friendly name of every present COM port interface, in the order in which
// SetupAPI enumerates them (no sorting, duplicates kept), as bytes in the ANSI
// code page, e.g. "USB Serial Port (COM3)". A device whose name cannot be read
// still has an entry, blank or empty. Empty when the devices cannot be listed.
std::vector<std::string> enumerateComPortFriendlyNames();

} // namespace quorvex
