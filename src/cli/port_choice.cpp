#include "cli/port_choice.h"

#include "link/port_discovery.h"
#include "link/port_registry.h"

#include <QFileInfo>

namespace quorvex::cli {

QList<ListedPort> listPorts()
{
    QList<ListedPort> ports;
    for (const PortEntry &entry : discoverPorts()) {
        ports.append({QStringLiteral("COM%1").arg(entry.number), PortRegistry::devicePathFor(entry.number),
                      PortRegistry::descriptionFor(entry.number)});
    }
    return ports;
}

QString canonicalPathOf(const QString &path) { return QFileInfo(path).canonicalFilePath(); }

PortChoice firstPort(const QList<ListedPort> &listed)
{
    if (listed.isEmpty())
        return {{}, {}, QStringLiteral("no serial port is present (quorvex-cli ports lists them)")};
    return {listed.front().comName, listed.front().path, {}};
}

PortChoice choosePort(const QString &given, const QList<ListedPort> &listed, CanonicalPath canonical)
{
    for (const ListedPort &port : listed) {
        if (port.comName.compare(given, Qt::CaseInsensitive) == 0 || port.path == given)
            return {port.comName, port.path, {}};
    }
    for (const ListedPort &port : listed) {
        if (!port.description.isEmpty() && port.description == given)
            return {port.comName, port.path, {}};
    }
    if (given.startsWith(QLatin1Char('/'))) {
        const QString resolved = canonical(given);
        if (!resolved.isEmpty()) {
            for (const ListedPort &port : listed) {
                if (canonical(port.path) == resolved)
                    return {port.comName, port.path, {}};
            }
        }
        return {given, resolved.isEmpty() ? given : resolved, {}};
    }
    return {given, {}, QStringLiteral("no port %1 is present (quorvex-cli ports lists them)").arg(given)};
}

} // namespace quorvex::cli
