#include "link/port_registry.h"

#include <QHash>
#include <QMap>

#include <mutex>

namespace quorvex {

namespace {
// One registry for the process, so a number means the same device in every
// session; sessions on other threads read and fill it, hence the lock.
struct Registry {
    std::mutex lock;
    QHash<QByteArray, int> numberOfDevice;
    QMap<int, PortIdentity> identityOfNumber;
    QHash<int, QString> descriptionOfNumber;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// A terminal is its node (number and creation time), wherever it is reached
// from; a system port is its path with the number behind it.
QByteArray deviceKey(const PortIdentity &identity)
{
    if (identity.createdNs >= 0)
        return "terminal:" + QByteArray::number(identity.deviceNumber) + ':' + QByteArray::number(identity.createdNs);
    return "path:" + QByteArray::number(identity.deviceNumber) + ':' + identity.devicePath.toUtf8();
}
} // namespace

int PortRegistry::numberFor(const PortIdentity &identity)
{
    Registry &r = registry();
    const QByteArray key = deviceKey(identity);
    std::lock_guard guard(r.lock);
    int number = r.numberOfDevice.value(key, 0);
    if (number == 0) {
        number = 1;
        while (r.identityOfNumber.contains(number))
            ++number;
        r.numberOfDevice.insert(key, number);
    }
    r.identityOfNumber.insert(number, identity);
    return number;
}

int PortRegistry::numberFor(const QString &devicePath)
{
    if (const std::optional<PortIdentity> terminal = terminalIdentity(devicePath))
        return numberFor(*terminal);
    // Nothing there: a path with the device number 0, which no device node has.
    return numberFor(PortIdentity{devicePath, {}, 0, -1});
}

std::optional<PortIdentity> PortRegistry::identityFor(int number)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    const auto found = r.identityOfNumber.constFind(number);
    if (found == r.identityOfNumber.constEnd())
        return std::nullopt;
    return *found;
}

QString PortRegistry::devicePathFor(int number)
{
    const std::optional<PortIdentity> identity = identityFor(number);
    return identity ? identity->devicePath : QString();
}

void PortRegistry::setDescription(int number, const QString &description)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    r.descriptionOfNumber.insert(number, description);
}

QString PortRegistry::descriptionFor(int number)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    return r.descriptionOfNumber.value(number);
}

} // namespace quorvex
