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

// "0403" and "0403" alike however the system spelled the case.
std::string lowerText(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), lowerAscii);
    return text;
}

// The four hex digits after `key` ("VID_") in `id`, in lower case; empty when there are none.
std::string hexAfter(const std::string &id, std::string_view key)
{
    const std::string lower = lowerText(id);
    const std::size_t at = lower.find(lowerText(std::string(key)));
    if (at == std::string::npos || at + key.size() + 4 > lower.size())
        return {};
    const std::string digits = lower.substr(at + key.size(), 4);
    if (digits.find_first_not_of("0123456789abcdef") != std::string::npos)
        return {};
    return digits;
}

// SERIAL of "USB\VID_v&PID_p\SERIAL", the id of a whole USB device; empty for
// any other id, and where Windows made the last part up for a device that
// reports no serial number (it then holds '&').
std::string serialFromUsbInstanceId(const std::string &id)
{
    const std::size_t first = id.find('\\');
    const std::size_t last = id.rfind('\\');
    if (!startsWithNoCase(id, "USB\\") || first != 3 || last == first || last + 1 == id.size())
        return {};
    const std::string device = lowerText(id.substr(first + 1, last - first - 1));
    if (device.size() != 17 || device.compare(0, 4, "vid_") != 0 || device.compare(8, 5, "&pid_") != 0
        || hexAfter(device, "vid_").empty() || hexAfter(device, "pid_").empty())
        return {};
    const std::string serial = id.substr(last + 1);
    return serial.find('&') == std::string::npos ? serial : std::string();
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

AdapterIdentity adapterFromDeviceIds(const std::string &hardwareId, const std::string &instanceId,
                                     const std::string &location, const std::string &parentInstanceId)
{
    AdapterIdentity adapter;
    for (const std::string *id : {&hardwareId, &instanceId}) {
        if (adapter.usbVendorId.empty())
            adapter.usbVendorId = hexAfter(*id, "VID_");
        if (adapter.usbProductId.empty())
            adapter.usbProductId = hexAfter(*id, "PID_");
    }
    // MI_xx: the interface of a device with several.
    for (const std::string *id : {&instanceId, &hardwareId}) {
        const std::size_t at = lowerText(*id).find("&mi_");
        if (at != std::string::npos && adapter.usbInterface.empty())
            adapter.usbInterface = id->substr(at + 4, 2);
    }
    // The port's own id names the USB device when the port is the whole
    // device. One interface of a composite device, and a port made by a
    // vendor's own bus driver, are children of it: the serial number is the
    // parent's then. A hub above a device without one is a parent too, so the
    // parent counts only when it is the same vendor's same product.
    adapter.serialNumber = serialFromUsbInstanceId(instanceId);
    if (adapter.serialNumber.empty() && !adapter.usbVendorId.empty()
        && hexAfter(parentInstanceId, "VID_") == adapter.usbVendorId
        && hexAfter(parentInstanceId, "PID_") == adapter.usbProductId)
        adapter.serialNumber = serialFromUsbInstanceId(parentInstanceId);
    adapter.usbLocation = location;
    return adapter;
}

} // namespace quorvex
