#include "virtual_port.h"

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvex::devsim {

namespace {

QByteArray userName()
{
    passwd entry {};
    passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_name;
    return QByteArray::number(::geteuid());
}

} // namespace

QString virtualPortFolder()
{
    // The settings tool looks only under a runtime folder that is this user's own
    // and closed to others; a link placed anywhere else would never be listed.
    // Without the variable, the folder programs have used in its place, made
    // here as they make it; one that is there already is judged like any other.
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        runtime = "/tmp/runtime-" + userName();
        ::mkdir(runtime.constData(), 0700);
    }
    struct stat st {};
    if (!runtime.startsWith('/') || ::stat(runtime.constData(), &st) != 0 || !S_ISDIR(st.st_mode)
        || st.st_uid != ::geteuid() || (st.st_mode & 0777) != 0700)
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
