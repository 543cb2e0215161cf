/*
 * Records a device node's number and, for terminals, its change time from stat, then later tests a
 * path or an open descriptor against that record through one shared comparison.
 */
#include "link/port_identity.h"

#include <sys/stat.h>

namespace quorvex {

namespace {
bool isDevice(const PortIdentity &identity, const struct stat &st)
{
    // A negative createdNs drops the time test: with -1 a node touched since listing still matches
    // by number, while with 5000 a node stamped 5001 fails despite the same number.
    return S_ISCHR(st.st_mode) && std::uint64_t(st.st_rdev) == identity.deviceNumber
        && (identity.createdNs < 0 || nanosecondsOf(st.st_ctim) == identity.createdNs);
}

// stat follows links, so a link path yields the terminal it leads to, and a dangling link fails.
bool statPath(const std::string &path, struct stat &st) { return ::stat(path.c_str(), &st) == 0; }
} // namespace

std::optional<PortIdentity> terminalIdentity(const std::string &path, const std::string &linkPath)
{
    struct stat st {};
    if (!statPath(path, st) || !S_ISCHR(st.st_mode))
        return std::nullopt;
    return PortIdentity {path, linkPath, std::uint64_t(st.st_rdev), nanosecondsOf(st.st_ctim)};
}

std::optional<PortIdentity> systemPortIdentity(const std::string &path)
{
    struct stat st {};
    if (!statPath(path, st) || !S_ISCHR(st.st_mode))
        return std::nullopt;
    return PortIdentity {path, {}, std::uint64_t(st.st_rdev), -1};
}

bool pathStillNamesDevice(const PortIdentity &identity)
{
    struct stat st {};
    return statPath(identity.devicePath, st) && isDevice(identity, st);
}

bool descriptorIsDevice(const PortIdentity &identity, int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !isDevice(identity, st))
        return false;
    // While this descriptor is open the terminal keeps its number, so a link
    // that resolves to a node with the same number and time resolves to it.
    if (!identity.linkPath.empty()) {
        // A link removed or repointed since listing rejects the descriptor even though it matched.
        struct stat linked {};
        if (!statPath(identity.linkPath, linked) || !isDevice(identity, linked))
            return false;
    }
    return true;
}

} // namespace quorvex
