#pragma once
// Virtual ports: a program that stands behind a pseudo-terminal offers it to the
// settings tool by a symbolic link to the terminal path, placed in
// $XDG_RUNTIME_DIR/quorvex/ports, and only while XDG_RUNTIME_DIR is this user's
// own folder with mode 0700 (without the variable, /tmp/runtime-USER on the
// same terms): the tool lists no virtual port elsewhere.
// The link's name is what the tool's port list shows. The tool lists a link only
// while its terminal is older than the link and belongs to the folder's owner, so
// the link is placed once the terminal is set up; a link whose terminal died and
// whose number went to a newer terminal is no longer listed.

#include <string>

namespace quorvex::devsim {

// Paths and names are the system's bytes (UTF-8 on a usual system), as in
// DeviceServer and Pty.

// The folder of virtual-port links, created when missing; empty when it cannot be
// made or the runtime folder is not this user's own with mode 0700.
std::string virtualPortFolder();

// Places the link `name` -> `terminalPath` and returns the link's path; empty when
// `name` is no plain file name or the link cannot be made. An existing entry of that
// name is replaced: a link left behind by a crashed run must not block a new one.
std::string placeVirtualPort(const std::string &name, const std::string &terminalPath);

// Removes the link, but only while it still points at `terminalPath`, so that a
// later program that took the same name keeps its link.
void removeVirtualPort(const std::string &linkPath, const std::string &terminalPath);

} // namespace quorvex::devsim
