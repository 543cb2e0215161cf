#include "virtual_port.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

namespace quorvex::devsim {

QString virtualPortFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    const QString folder = runtime + QStringLiteral("/quorvex/ports");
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
