#include "link/port_discovery.h"

#include "link/port_registry.h"
#include "text/gbk_text.h"
#include "text/text_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include "link/port_enum_win.h"
#else
#include <cerrno>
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
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY;
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal;
}
} // namespace

QList<PresentPort> virtualPorts()
{
    QList<PresentPort> ports;
    const QDir folder(virtualPortFolder());
    const QFileInfoList links = folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        if (!link.isSymLink())
            continue;
        const QString target = link.canonicalFilePath(); // empty for a dangling link
        if (target.isEmpty() || !isTerminal(target))
            continue;
        ports.append({target, link.fileName()});
    }
    return ports;
}

#else

QList<PresentPort> virtualPorts() { return {}; }

#endif

QList<PortEntry> numberPorts(const QList<PresentPort> &ports)
{
    QList<PortEntry> entries;
    for (const PresentPort &port : ports) {
        const int number = PortRegistry::numberFor(port.devicePath);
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
        ports.append({info.systemLocation(), description});
    }
    return numberPorts(ports);
#endif
}

} // namespace quorvex
