#include "cli/port_choice.h"

#include "link/port_discovery.h"
#include "link/port_registry.h"

#include <filesystem>

namespace quorvex::cli {

namespace {

std::vector<ListedPort> listed(const std::vector<PortEntry> &entries)
{
    std::vector<ListedPort> ports;
    for (const PortEntry &entry : entries) {
        ports.push_back({"COM" + std::to_string(entry.number), PortRegistry::devicePathFor(entry.number),
                         PortRegistry::descriptionFor(entry.number), entry.number});
    }
    return ports;
}

// COM names compare without regard to case ("com3" is COM3).
bool sameComName(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

std::vector<ListedPort> listPorts() { return listed(discoverPorts()); }

// Numbers are given in the order first seen, and the full list begins with
// these same ports: they get the same COM names either way.
std::vector<ListedPort> listVirtualPorts() { return listed(numberPorts(virtualPorts())); }

std::string canonicalPathOf(const std::string &path)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? std::string() : resolved.string();
}

PortChoice firstPort(const std::vector<ListedPort> &listed)
{
    if (listed.empty())
        return {{}, {}, "no serial port is present (quorvex-cli ports lists them)"};
    // The port comes from the list itself, so `listed` is set and the number is the registry's.
    return {listed.front().comName, listed.front().path, {}, true, listed.front().number};
}

PortChoice choosePort(const std::string &given, const std::vector<ListedPort> &listed, CanonicalPath canonical)
{
    for (const ListedPort &port : listed) {
        if (sameComName(port.comName, given) || port.path == given)
            return {port.comName, port.path, {}, true, port.number};
    }
    for (const ListedPort &port : listed) {
        if (!port.description.empty() && port.description == given)
            return {port.comName, port.path, {}, true, port.number};
    }
    if (given.starts_with('/')) {
        const std::string resolved = canonical(given);
        if (!resolved.empty()) {
            for (const ListedPort &port : listed) {
                if (canonical(port.path) == resolved)
                    return {port.comName, port.path, {}, true, port.number};
            }
        }
        return {given, resolved.empty() ? given : resolved, {}};
    }
    // Where a COM number is the port's own name (Windows: "\\.\COMn"), a COM
    // name or that path which the list lacks is taken as given, as a device
    // path is above: SetupAPI need not report every port (Wine reports none).
    // Elsewhere a number names only what was listed, and the registry knows no other.
    const std::string name = given.starts_with("\\\\.\\") ? given.substr(4) : given;
    if (name.size() > 3 && name.size() <= 12 && sameComName(name.substr(0, 3), "COM")
        && name.find_first_not_of("0123456789", 3) == std::string::npos) {
        const int number = std::stoi(name.substr(3));
        const std::string path = number >= 1 ? PortRegistry::devicePathFor(number) : std::string();
        if (!path.empty())
            return {"COM" + std::to_string(number), path, {}};
    }
    return {given, {}, "no port " + given + " is present (quorvex-cli ports lists them)"};
}

} // namespace quorvex::cli
