#include "link/port_selector.h"

#include "link/port_registry.h"
#include "text/text_helpers.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>

namespace quorvex {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lowerAscii(text[i]) != lowerAscii(prefix[i]))
            return false;
    }
    return true;
}

// A listed port with what the registry knows of its number.
struct Candidate {
    int number;
    std::string devicePath;
    std::string description;
    AdapterIdentity adapter;
};

std::vector<Candidate> candidatesOf(const std::vector<PortEntry> &listed)
{
    std::vector<Candidate> out;
    for (const PortEntry &entry : listed) {
        // Windows may list one number twice; it is one port.
        if (std::any_of(out.begin(), out.end(), [&](const Candidate &c) { return c.number == entry.number; }))
            continue;
        out.push_back({entry.number, PortRegistry::devicePathFor(entry.number),
                       PortRegistry::descriptionFor(entry.number), PortRegistry::adapterFor(entry.number)});
    }
    return out;
}

template <typename Matches>
PortSelection selectAmong(const std::vector<Candidate> &candidates, Matches matches)
{
    PortSelection selection;
    for (const Candidate &c : candidates) {
        if (matches(c))
            selection.matches.push_back(c.number);
    }
    if (selection.matches.empty())
        return selection;
    if (selection.matches.size() > 1) {
        selection.result = PortSelectResult::Ambiguous;
        return selection;
    }
    selection.result = PortSelectResult::Found;
    selection.number = selection.matches.front();
    selection.devicePath = PortRegistry::devicePathFor(selection.number);
    selection.matches.clear();
    return selection;
}

std::string canonicalPath(const std::string &path)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? std::string() : resolved.string();
}

// Paths taken as given, each with the number it got the first time: every
// later selection of the path opens that same device or none.
std::mutex takenLock;
std::map<std::string, int> takenAsGiven; // under takenLock

PortSelection takeAsGiven(const std::string &path)
{
    std::lock_guard guard(takenLock);
    int &number = takenAsGiven[path];
    if (number == 0)
        number = PortRegistry::numberFor(path);
    return {PortSelectResult::TakenAsGiven, number, path, {}};
}

} // namespace

PortSelector parsePortSelector(const std::string &given)
{
    if (startsWithNoCase(given, "serial="))
        return {PortSelectorKind::SerialNumber, given.substr(7), given};
    if (startsWithNoCase(given, "usb="))
        return {PortSelectorKind::UsbLocation, given.substr(4), given};
    std::string_view name = given;
    if (name.substr(0, 4) == "\\\\.\\")
        name.remove_prefix(4);
    // COM and at most nine digits: a number an int holds.
    if (name.size() > 3 && name.size() <= 12 && startsWithNoCase(name, "COM")
        && name.find_first_not_of("0123456789", 3) == std::string_view::npos)
        return {PortSelectorKind::ComName, std::string(name.substr(3)), given};
    if (!given.empty() && given.front() == '/')
        return {PortSelectorKind::DevicePath, given, given};
    return {PortSelectorKind::Name, given, given};
}

PortSelection selectPort(const PortSelector &selector, const std::vector<PortEntry> &listed)
{
    const std::vector<Candidate> candidates = candidatesOf(listed);
    const std::string &value = selector.value;
    switch (selector.kind) {
    case PortSelectorKind::SerialNumber:
        return selectAmong(candidates, [&](const Candidate &c) {
            return !value.empty() && c.adapter.serialNumber == value;
        });
    case PortSelectorKind::UsbLocation:
        return selectAmong(candidates, [&](const Candidate &c) {
            const AdapterIdentity &a = c.adapter;
            return !value.empty() && !a.usbLocation.empty()
                && (a.usbLocation == value || (!a.usbInterface.empty() && a.usbLocation + ':' + a.usbInterface == value));
        });
    default:
        break;
    }

    const int comNumber = selector.kind == PortSelectorKind::ComName ? textToInt(value) : -1;
    PortSelection found = selectAmong(candidates, [&](const Candidate &c) {
        return selector.kind == PortSelectorKind::ComName ? c.number == comNumber : c.devicePath == selector.given;
    });
    if (found.result != PortSelectResult::NotFound)
        return found;
    found = selectAmong(candidates,
                        [&](const Candidate &c) { return !c.description.empty() && c.description == selector.given; });
    if (found.result != PortSelectResult::NotFound)
        return found;

    if (selector.kind == PortSelectorKind::DevicePath) {
        found = selectAmong(candidates, [&](const Candidate &c) { return c.adapter.byIdPath == value; });
        if (found.result != PortSelectResult::NotFound)
            return found;
        const std::string resolved = canonicalPath(value);
        if (!resolved.empty()) {
            found = selectAmong(candidates, [&](const Candidate &c) { return canonicalPath(c.devicePath) == resolved; });
            if (found.result != PortSelectResult::NotFound)
                return found;
        }
        return takeAsGiven(resolved.empty() ? value : resolved);
    }
    if (selector.kind == PortSelectorKind::ComName) {
        // Where a COM number is the port's own name (Windows: "\\.\COMn"), or
        // for a port listed earlier in this run, the registry knows its device.
        const std::string path = comNumber >= 1 ? PortRegistry::devicePathFor(comNumber) : std::string();
        if (!path.empty())
            return {PortSelectResult::TakenAsGiven, comNumber, path, {}};
    }
    return {};
}

PortSelection selectPort(const PortSelector &selector) { return selectPort(selector, discoverPorts()); }

} // namespace quorvex
