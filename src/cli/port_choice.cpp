#include "cli/port_choice.h"

#include "link/port_discovery.h"
#include "link/port_registry.h"

#include <QFileInfo>

namespace quorvex::cli {

namespace {
QList<ListedPort> listed(const QList<PortEntry> &entries)
{
    QList<ListedPort> ports;
    for (const PortEntry &entry : entries) {
        ports.append({QStringLiteral("COM%1").arg(entry.number), PortRegistry::devicePathFor(entry.number),
                      PortRegistry::descriptionFor(entry.number), entry.number});
    }
    return ports;
}
} // namespace

QList<ListedPort> listPorts() { return listed(discoverPorts()); }

// Numbers are given in the order first seen, and the full list begins with
// these same ports: they get the same COM names either way.
QList<ListedPort> listVirtualPorts() { return listed(numberPorts(virtualPorts())); }

QString canonicalPathOf(const QString &path) { return QFileInfo(path).canonicalFilePath(); }

PortChoice firstPort(const QList<ListedPort> &listed)
{
    if (listed.isEmpty())
        return {{}, {}, QStringLiteral("no serial port is present (quorvex-cli ports lists them)")};
    return {listed.front().comName, listed.front().path, {}, true, listed.front().number};
}

PortChoice choosePort(const QString &given, const QList<ListedPort> &listed, CanonicalPath canonical)
{
    for (const ListedPort &port : listed) {
        if (port.comName.compare(given, Qt::CaseInsensitive) == 0 || port.path == given)
            return {port.comName, port.path, {}, true, port.number};
    }
    for (const ListedPort &port : listed) {
        if (!port.description.isEmpty() && port.description == given)
            return {port.comName, port.path, {}, true, port.number};
    }
    if (given.startsWith(QLatin1Char('/'))) {
        const QString resolved = canonical(given);
        if (!resolved.isEmpty()) {
            for (const ListedPort &port : listed) {
                if (canonical(port.path) == resolved)
                    return {port.comName, port.path, {}, true, port.number};
            }
        }
        return {given, resolved.isEmpty() ? given : resolved, {}};
    }
    return {given, {}, QStringLiteral("no port %1 is present (quorvex-cli ports lists them)").arg(given)};
}

} // namespace quorvex::cli
