#include "virtual_port.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex::devsim {

namespace {

std::string userName()
{
    passwd entry {};
    passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_name;
    return std::to_string(::geteuid());
}

bool isFolder(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes `path` and the folders above it that are missing (mode 0777 less the
// umask); true when it is a folder afterwards, made here or by someone else.
bool makeFolders(std::string path)
{
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    if (::mkdir(path.c_str(), 0777) == 0 || errno == EISDIR)
        return true;
    if (errno == EEXIST)
        return isFolder(path);
    if (errno != ENOENT)
        return false;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash < 1 || !makeFolders(path.substr(0, slash)))
        return false;
    return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && isFolder(path));
}

} // namespace

std::string virtualPortFolder()
{
    // The settings tool looks only under a runtime folder that is this user's own
    // and closed to others; a link placed anywhere else would never be listed.
    // Without the variable, the folder programs have used in its place, made
    // here as they make it; one that is there already is judged like any other.
    const char *variable = std::getenv("XDG_RUNTIME_DIR");
    std::string runtime = variable ? variable : "";
    if (runtime.empty()) {
        runtime = "/tmp/runtime-" + userName();
        ::mkdir(runtime.c_str(), 0700);
    }
    struct stat st {};
    if (!runtime.starts_with('/') || ::stat(runtime.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)
        || st.st_uid != ::geteuid() || (st.st_mode & 0777) != 0700)
        return {};
    const std::string folder = runtime + "/quorvex/ports";
    if (!makeFolders(folder))
        return {};
    return folder;
}

std::string placeVirtualPort(const std::string &name, const std::string &terminalPath)
{
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return {};
    const std::string folder = virtualPortFolder();
    if (folder.empty())
        return {};
    const std::string linkPath = folder + '/' + name;
    ::unlink(linkPath.c_str());
    if (::symlink(terminalPath.c_str(), linkPath.c_str()) != 0)
        return {};
    return linkPath;
}

void removeVirtualPort(const std::string &linkPath, const std::string &terminalPath)
{
    if (linkPath.empty())
        return;
    // readlink, not stat: the terminal may already be gone, leaving the link dangling.
    char target[4096];
    const ssize_t n = ::readlink(linkPath.c_str(), target, sizeof target);
    if (n >= 0 && std::string_view(target, std::size_t(n)) == terminalPath)
        ::unlink(linkPath.c_str());
}

} // namespace quorvex::devsim
