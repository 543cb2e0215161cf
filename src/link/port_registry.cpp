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
    QHash<QString, int> numberOfPath;
    QMap<int, QString> pathOfNumber;
    QHash<int, QString> descriptionOfNumber;
};

Registry &registry()
{
    static Registry r;
    return r;
}
} // namespace

int PortRegistry::numberFor(const QString &devicePath)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    auto found = r.numberOfPath.constFind(devicePath);
    if (found != r.numberOfPath.constEnd())
        return *found;
    int number = 1;
    while (r.pathOfNumber.contains(number))
        ++number;
    r.numberOfPath.insert(devicePath, number);
    r.pathOfNumber.insert(number, devicePath);
    return number;
}

QString PortRegistry::devicePathFor(int number)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    return r.pathOfNumber.value(number);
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
