#include "link/port_registry.h"

#include "text/text_helpers.h"

#include <map>
#include <mutex>

// On Windows a COM number is the port's name: number n is "\\.\COMn", and
// only the descriptions from the last listing need keeping.

namespace quorvex {

namespace {

constexpr const char *kDevicePrefix = "\\\\.\\COM";

std::mutex registryLock;
std::map<int, std::string> descriptions; // under registryLock

} // namespace

int PortRegistry::numberFor(const PortIdentity &identity) { return numberFor(identity.devicePath); }

int PortRegistry::numberFor(const std::string &devicePath)
{
    // "\\.\COMn" or "COMn", any case; anything else names no port, and 0 is a
    // number that no open accepts as such (the service stores it as 1).
    std::string_view path = devicePath;
    if (path.substr(0, 4) == "\\\\.\\")
        path.remove_prefix(4);
    if (findText(path, "COM", 1, true) != 1 || path.size() == 3)
        return 0;
    path.remove_prefix(3);
    for (const char c : path)
        if (c < '0' || c > '9')
            return 0;
    int overflow = 0;
    const int number = textToInt(path, &overflow);
    return overflow ? 0 : number;
}

std::optional<PortIdentity> PortRegistry::identityFor(int number)
{
    if (number < 1)
        return std::nullopt;
    return PortIdentity{devicePathFor(number), {}, 0, -1};
}

std::string PortRegistry::devicePathFor(int number)
{
    if (number < 1)
        return {};
    return kDevicePrefix + std::to_string(number);
}

void PortRegistry::setDescription(int number, const std::string &description)
{
    std::lock_guard hold(registryLock);
    descriptions[number] = description;
}

std::string PortRegistry::descriptionFor(int number)
{
    std::lock_guard hold(registryLock);
    const auto found = descriptions.find(number);
    return found == descriptions.end() ? std::string() : found->second;
}

} // namespace quorvex
