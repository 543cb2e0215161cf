/*
 * Picks the one permission class that applies to the user and requires both its read and its write
 * bit.
 */
#include "link/device_rights.h"

#include <algorithm>

namespace quorvex {

bool mayReadAndWrite(unsigned mode, unsigned ownerUid, unsigned ownerGid, unsigned uid,
                     const std::vector<unsigned> &groups)
{
    constexpr unsigned kOwnerReadWrite = 0600, kGroupReadWrite = 0060, kOthersReadWrite = 0006;
    if (uid == 0)
        return true;
    // Mode 0066 refuses its owner here, though group and others could read and write.
    if (uid == ownerUid)
        return (mode & kOwnerReadWrite) == kOwnerReadWrite;
    if (std::find(groups.begin(), groups.end(), ownerGid) != groups.end())
        return (mode & kGroupReadWrite) == kGroupReadWrite;
    return (mode & kOthersReadWrite) == kOthersReadWrite;
}

} // namespace quorvex
