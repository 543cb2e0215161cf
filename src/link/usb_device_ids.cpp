#include "link/usb_device_ids.h"

#include <algorithm>
#include <string_view>

namespace quorvex {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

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
    if (lowerText(id.substr(0, 4)) != "usb\\" || first != 3 || last == first || last + 1 == id.size())
        return {};
    const std::string device = lowerText(id.substr(first + 1, last - first - 1));
    if (device.size() != 17 || device.compare(0, 4, "vid_") != 0 || device.compare(8, 5, "&pid_") != 0
        || hexAfter(device, "vid_").empty() || hexAfter(device, "pid_").empty())
        return {};
    const std::string serial = id.substr(last + 1);
    return serial.find('&') == std::string::npos ? serial : std::string();
}

} // namespace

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
