#pragma once
// Whether this process may open a device file, by the file's own access rights:
// what tells a port held by another program from one this user may not open.

#include <string>
#include <vector>

namespace quorvex {

// Whether a process may open a device file for reading and writing, by the
// file's own access rights: `mode` its permission bits, `ownerUid`/`ownerGid`
// its owner; `uid` the process's effective user, `groups` its effective group
// and supplementary groups. As the kernel decides: root may always; otherwise
// the owner's bits count for the owner, the group's bits for a member of the
// file's group, the others' bits for everyone else (the first class that
// matches decides, even when a later one would allow more).
bool mayReadAndWrite(unsigned mode, unsigned ownerUid, unsigned ownerGid, unsigned uid,
                     const std::vector<unsigned> &groups);
// Whether this process lacks the rights to open the device file at `path` for
// reading and writing, by the file's own access rights and this process's user
// and groups (mayReadAndWrite). A device that is not there lacks nothing: it is
// simply absent. Always false on Windows, where a refused COM port is a held one.
bool lacksRightsToOpen(const std::string &path);

} // namespace quorvex
