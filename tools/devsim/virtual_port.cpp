#include "virtual_port.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvex::devsim {

QString virtualPortFolder()
{
    // The settings tool looks only under a runtime folder that is this user's own
    // and closed to others; a link placed anywhere else would never be listed.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!runtime.startsWith('/') || ::stat(runtime.constData(), &st) != 0 || !S_ISDIR(st.st_mode)
        || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700)
        return {};
    const QString folder = QFile::decodeName(runtime) + QStringLiteral("/quorvex/ports");
    if (!QDir().mkpath(folder))
        return {};
    return folder;
}

QString placeVirtualPort(const QString &name, const QString &terminalPath)
{
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return {};
    const QString folder = virtualPortFolder();
    if (folder.isEmpty())
        return {};
    const QString linkPath = folder + u'/' + name;
    const QByteArray link = QFile::encodeName(linkPath);
    ::unlink(link.constData());
    if (::symlink(QFile::encodeName(terminalPath).constData(), link.constData()) != 0)
        return {};
    return linkPath;
}

void removeVirtualPort(const QString &linkPath, const QString &terminalPath)
{
    if (linkPath.isEmpty())
        return;
    // readlink, not QFileInfo: the terminal may already be gone, leaving the link dangling.
    const QByteArray link = QFile::encodeName(linkPath);
    char target[4096];
    const ssize_t n = ::readlink(link.constData(), target, sizeof target);
    if (n >= 0 && QByteArrayView(target, n) == QFile::encodeName(terminalPath))
        ::unlink(link.constData());
}

} // namespace quorvex::devsim
