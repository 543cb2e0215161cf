#include "link/port_registry.h"

#include <map>
#include <mutex>

namespace quorvex {

namespace {
// One registry for the process, so a number means the same device in every
// session; sessions on other threads read and fill it, hence the lock.
struct Registry {
    std::mutex lock;
    std::map<std::string, int> numberOfDevice;
    std::map<int, PortIdentity> identityOfNumber;
    std::map<int, std::string> descriptionOfNumber;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// A terminal is its node (number and creation time), wherever it is reached
// from; a system port is its path with the number behind it.
std::string deviceKey(const PortIdentity &identity)
{
    if (identity.createdNs >= 0)
        return "terminal:" + std::to_string(identity.deviceNumber) + ':' + std::to_string(identity.createdNs);
    return "path:" + std::to_string(identity.deviceNumber) + ':' + identity.devicePath;
}
} // namespace

int PortRegistry::numberFor(const PortIdentity &identity)
{
    Registry &r = registry();
    const std::string key = deviceKey(identity);
    std::lock_guard guard(r.lock);
    int &number = r.numberOfDevice[key];
    if (number == 0) {
        number = 1;
        while (r.identityOfNumber.count(number) != 0)
            ++number;
    }
    r.identityOfNumber[number] = identity;
    return number;
}

int PortRegistry::numberFor(const std::string &devicePath)
{
    if (const std::optional<PortIdentity> terminal = terminalIdentity(devicePath))
        return numberFor(*terminal);
    // Nothing there: a path with the device number 0, which no device node has.
    return numberFor(PortIdentity {devicePath, {}, 0, -1});
}

std::optional<PortIdentity> PortRegistry::identityFor(int number)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    const auto found = r.identityOfNumber.find(number);
    if (found == r.identityOfNumber.end())
        return std::nullopt;
    return found->second;
}

std::string PortRegistry::devicePathFor(int number)
{
    const std::optional<PortIdentity> identity = identityFor(number);
    return identity ? identity->devicePath : std::string();
}

void PortRegistry::setDescription(int number, const std::string &description)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    r.descriptionOfNumber[number] = description;
}

std::string PortRegistry::descriptionFor(int number)
{
    Registry &r = registry();
    std::lock_guard guard(r.lock);
    const auto found = r.descriptionOfNumber.find(number);
    return found == r.descriptionOfNumber.end() ? std::string() : found->second;
}

} // namespace quorvex
