/*
 * Reads the device file's mode and owner with stat and has mayReadAndWrite judge them against this
 * process's effective user and groups.
 */
#include "link/device_rights.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex {

bool lacksRightsToOpen(const std::string &path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno == EACCES; // a folder on the way may not be searched
    // The effective group is added by hand because getgroups need not report it.
    std::vector<unsigned> groups {unsigned(::getegid())};
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> supplementary(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, supplementary.data());
        // If the second call fails, got is -1 and no group is added.
        for (int i = 0; i < got; ++i)
            groups.push_back(unsigned(supplementary[static_cast<std::size_t>(i)]));
    }
    return !mayReadAndWrite(unsigned(info.st_mode), unsigned(info.st_uid), unsigned(info.st_gid),
                            unsigned(::geteuid()), groups);
}

} // namespace quorvex
