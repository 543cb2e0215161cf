#include "link/port_discovery.h"

#include "link/port_registry.h"
#include "text/gbk_text.h"
#include "text/text_helpers.h"

#include <QFile>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#ifdef Q_OS_WIN
#include "link/port_enum_win.h"
#else
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvex {

int portNumberFromFriendlyName(const QByteArray &friendlyName)
{
    return textToInt(textBetween(friendlyName, QByteArrayLiteral("COM"), QByteArrayLiteral(")")));
}

QString virtualPortFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/quorvex/ports");
}

#ifndef Q_OS_WIN

namespace {
// A character device that is a terminal. One that another program holds
// exclusively refuses a second open with EBUSY, which only terminals do.
bool isTerminal(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY;
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal;
}

// The folder's entries as the bytes they are (QDir drops names that are not
// valid in the locale's encoding), in byte order; "." and ".." left out.
QList<QByteArray> entryNames(const QByteArray &folder)
{
    QList<QByteArray> names;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

QString linkNameText(const QByteArray &name)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8.decode(name);
    if (!utf8.hasError())
        return asUtf8;
    QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
    if (gbk.isValid()) {
        const QString asGbk = gbk.decode(name);
        if (!gbk.hasError() && !asGbk.contains(QChar::ReplacementCharacter))
            return asGbk;
    }
    return asUtf8; // what cannot be read in either shows as U+FFFD
}

QList<PresentPort> virtualPorts()
{
    QList<PresentPort> ports;
    const QByteArray folder = QFile::encodeName(virtualPortFolder());
    struct stat folderInfo {};
    if (::stat(folder.constData(), &folderInfo) != 0)
        return ports;
    QSet<QPair<quint64, qint64>> listed; // terminals already listed, by number and creation time
    for (const QByteArray &name : entryNames(folder)) {
        const QByteArray linkPath = folder + '/' + name;
        struct stat link {};
        struct stat target {};
        if (::lstat(linkPath.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            continue;
        if (::stat(linkPath.constData(), &target) != 0 || !S_ISCHR(target.st_mode))
            continue; // dangling, or no device
        // Only the folder owner's own terminals: a link may point anywhere,
        // and another user's terminal (root's included) is no port of ours.
        if (target.st_uid != folderInfo.st_uid)
            continue;
        // A terminal made after its link took a freed number: the program that
        // placed the link is gone, and the terminal is a stranger's.
        const qint64 linkedAt = std::min(nanosecondsOf(link.st_ctim), nanosecondsOf(link.st_mtim));
        if (nanosecondsOf(target.st_ctim) > linkedAt)
            continue;
        const QPair<quint64, qint64> device(quint64(target.st_rdev), nanosecondsOf(target.st_ctim));
        if (listed.contains(device))
            continue; // the same terminal under a later name
        char resolved[PATH_MAX];
        if (!::realpath(linkPath.constData(), resolved))
            continue;
        const QString devicePath = QFile::decodeName(resolved);
        if (!isTerminal(devicePath))
            continue;
        listed.insert(device);
        ports.append({devicePath, linkNameText(name),
                      PortIdentity{devicePath, linkPath, device.first, device.second}});
    }
    return ports;
}

#else

QString linkNameText(const QByteArray &name) { return QString::fromUtf8(name); }
QList<PresentPort> virtualPorts() { return {}; }

#endif

QList<PortEntry> numberPorts(const QList<PresentPort> &ports)
{
    QList<PortEntry> entries;
    for (const PresentPort &port : ports) {
        const int number = PortRegistry::numberFor(port.identity);
        // The made-up name must hold no "COM" before the designation, or the reading
        // would stop there; the description keeps its own spelling in the registry.
        QString shown = port.description + QStringLiteral(" (") + port.devicePath + QStringLiteral(")");
        shown.replace(QStringLiteral("COM"), QStringLiteral("Com"));
        PortRegistry::setDescription(number, port.description);
        const QByteArray friendly = toGbk(shown + QStringLiteral(" (COM%1)").arg(number));
        entries.append({friendly, portNumberFromFriendlyName(friendly)});
    }
    return entries;
}

namespace {
thread_local PortSource g_portSource; // each thread (each session) lists its own
}

void setPortSource(PortSource source) { g_portSource = std::move(source); }

QList<PortEntry> discoverPorts()
{
    if (g_portSource)
        return g_portSource();
#ifdef Q_OS_WIN
    QList<PortEntry> entries;
    for (const std::string &name : enumerateComPortFriendlyNames()) {
        const QByteArray friendly = QByteArray::fromStdString(name);
        entries.append({friendly, portNumberFromFriendlyName(friendly)});
    }
    return entries;
#else
    QList<PresentPort> ports = virtualPorts();
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const QString description = info.description().isEmpty() ? info.portName() : info.description();
        const QString path = info.systemLocation();
        // A node that is not there (yet) gets an identity no device matches.
        const PortIdentity identity = systemPortIdentity(path).value_or(PortIdentity{path, {}, 0, -1});
        ports.append({path, description, identity});
    }
    return numberPorts(ports);
#endif
}

} // namespace quorvex
