#include "link/port_identity.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace quorvex {

#ifndef Q_OS_WIN

namespace {
bool isDevice(const PortIdentity &identity, const struct stat &st)
{
    return S_ISCHR(st.st_mode) && quint64(st.st_rdev) == identity.deviceNumber
        && (identity.createdNs < 0 || nanosecondsOf(st.st_ctim) == identity.createdNs);
}

bool statPath(const QByteArray &path, struct stat &st) { return ::stat(path.constData(), &st) == 0; }
} // namespace

std::optional<PortIdentity> terminalIdentity(const QString &path, const QByteArray &linkPath)
{
    struct stat st {};
    if (!statPath(QFile::encodeName(path), st) || !S_ISCHR(st.st_mode))
        return std::nullopt;
    return PortIdentity{path, linkPath, quint64(st.st_rdev), nanosecondsOf(st.st_ctim)};
}

std::optional<PortIdentity> systemPortIdentity(const QString &path)
{
    struct stat st {};
    if (!statPath(QFile::encodeName(path), st) || !S_ISCHR(st.st_mode))
        return std::nullopt;
    return PortIdentity{path, {}, quint64(st.st_rdev), -1};
}

bool pathStillNamesDevice(const PortIdentity &identity)
{
    struct stat st {};
    return statPath(QFile::encodeName(identity.devicePath), st) && isDevice(identity, st);
}

bool descriptorIsDevice(const PortIdentity &identity, int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !isDevice(identity, st))
        return false;
    // While this descriptor is open the terminal keeps its number, so a link
    // that resolves to a node with the same number and time resolves to it.
    if (!identity.linkPath.isEmpty()) {
        struct stat linked {};
        if (!statPath(identity.linkPath, linked) || !isDevice(identity, linked))
            return false;
    }
    return true;
}

#else

std::optional<PortIdentity> terminalIdentity(const QString &path, const QByteArray &linkPath)
{
    return PortIdentity{path, linkPath, 0, -1};
}
std::optional<PortIdentity> systemPortIdentity(const QString &path) { return PortIdentity{path, {}, 0, -1}; }
bool pathStillNamesDevice(const PortIdentity &) { return true; }
bool descriptorIsDevice(const PortIdentity &, int) { return true; }

#endif

} // namespace quorvex
