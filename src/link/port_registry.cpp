#include "link/port_registry.h"

#include <QHash>
#include <QMap>

namespace quorvex {

namespace {
struct Registry {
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

QString PortRegistry::devicePathFor(int number) { return registry().pathOfNumber.value(number); }

void PortRegistry::setDescription(int number, const QString &description)
{
    registry().descriptionOfNumber.insert(number, description);
}

QString PortRegistry::descriptionFor(int number) { return registry().descriptionOfNumber.value(number); }

} // namespace quorvex
