#include "link/port_discovery.h"

#include "link/port_registry.h"
#include "link/usb_device_ids.h"
#include "link/windows_startup.h"
#include "text/gbk_text.h"
#include "text/wide_text.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>

#include <algorithm>

// The COM ports SetupAPI lists as present, in its order, each named as the
// platform names it, with what its device ids tell of the USB adapter behind
// it. setupapi.dll and cfgmgr32.dll are loaded and their functions looked up
// by name when first needed, from System32 only: a program that never lists
// ports never loads them; one where setupapi.dll cannot be loaded lists no ports, and one
// without cfgmgr32.dll lists them without their parent devices' ids.

namespace quorvex {

namespace {

// GUID_DEVINTERFACE_COMPORT, defined here so that linking needs no GUID library.
const GUID kComPortInterfaceClass = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

struct SetupApi {
    decltype(&SetupDiGetClassDevsW) getClassDevs = nullptr;
    decltype(&SetupDiEnumDeviceInterfaces) enumDeviceInterfaces = nullptr;
    decltype(&SetupDiGetDeviceInterfaceDetailW) getDeviceInterfaceDetail = nullptr;
    decltype(&SetupDiGetDeviceRegistryPropertyW) getDeviceRegistryProperty = nullptr;
    decltype(&SetupDiGetDeviceInstanceIdW) getDeviceInstanceId = nullptr;
    decltype(&SetupDiDestroyDeviceInfoList) destroyDeviceInfoList = nullptr;

    bool complete() const
    {
        return getClassDevs && enumDeviceInterfaces && getDeviceInterfaceDetail && getDeviceRegistryProperty &&
               getDeviceInstanceId && destroyDeviceInfoList;
    }
};

struct ConfigManager {
    decltype(&CM_Get_Parent) getParent = nullptr;
    decltype(&CM_Get_Device_IDW) getDeviceId = nullptr;

    bool complete() const { return getParent && getDeviceId; }
};

template <typename Function> void resolve(HMODULE module, const char *name, Function &function)
{
    function = moduleFunction<Function>(module, name);
}

// Loaded once for the life of the process.
const SetupApi &setupApi()
{
    static const SetupApi api = [] {
        SetupApi found;
        const HMODULE module = loadSystemLibrary("setupapi.dll");
        if (!module)
            return found;
        resolve(module, "SetupDiGetClassDevsW", found.getClassDevs);
        resolve(module, "SetupDiEnumDeviceInterfaces", found.enumDeviceInterfaces);
        resolve(module, "SetupDiGetDeviceInterfaceDetailW", found.getDeviceInterfaceDetail);
        resolve(module, "SetupDiGetDeviceRegistryPropertyW", found.getDeviceRegistryProperty);
        resolve(module, "SetupDiGetDeviceInstanceIdW", found.getDeviceInstanceId);
        resolve(module, "SetupDiDestroyDeviceInfoList", found.destroyDeviceInfoList);
        return found;
    }();
    return api;
}

const ConfigManager &configManager()
{
    static const ConfigManager api = [] {
        ConfigManager found;
        const HMODULE module = loadSystemLibrary("cfgmgr32.dll");
        if (!module)
            return found;
        resolve(module, "CM_Get_Parent", found.getParent);
        resolve(module, "CM_Get_Device_IDW", found.getDeviceId);
        return found;
    }();
    return api;
}


// A text property of the device up to its first NUL, in UTF-8: of a
// multi-string (SPDRP_HARDWAREID), the first string. A property the device
// lacks is empty; one that cannot be read is `unread` repeated.
std::string readTextProperty(const SetupApi &api, HDEVINFO deviceSet, SP_DEVINFO_DATA &deviceData, DWORD property,
                             wchar_t unread = L'\0')
{
    DWORD needed = 0;
    api.getDeviceRegistryProperty(deviceSet, &deviceData, property, nullptr, nullptr, 0, &needed);

    // A zero size gives an empty buffer, which the read leaves alone.
    std::wstring text((needed + 1) / sizeof(wchar_t), unread);
    api.getDeviceRegistryProperty(deviceSet, &deviceData, property, nullptr, reinterpret_cast<PBYTE>(text.data()),
                                  DWORD(text.size() * sizeof(wchar_t)), &needed);

    // The text ends at the first NUL, or with the buffer when there is none.
    text.erase(std::find(text.begin(), text.end(), L'\0'), text.end());
    return utf8FromWide(text);
}

std::string readInstanceId(const SetupApi &api, HDEVINFO deviceSet, SP_DEVINFO_DATA &deviceData)
{
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (!api.getDeviceInstanceId(deviceSet, &deviceData, id, MAX_DEVICE_ID_LEN + 1, nullptr))
        return {};
    return utf8FromWide(id);
}

// The instance id of the device above `device` in the system's device tree;
// empty when it cannot be known.
std::string readParentInstanceId(DEVINST device)
{
    const ConfigManager &api = configManager();
    DEVINST parent = 0;
    if (!api.complete() || api.getParent(&parent, device, 0) != CR_SUCCESS)
        return {};
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (api.getDeviceId(parent, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS)
        return {};
    return utf8FromWide(id);
}

} // namespace

std::vector<PortEntry> platformPorts()
{
    std::vector<PortEntry> ports;
    const SetupApi &api = setupApi();
    if (!api.complete())
        return ports;

    const HDEVINFO deviceSet =
        api.getClassDevs(&kComPortInterfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (deviceSet == INVALID_HANDLE_VALUE)
        return ports;

    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof(interfaceData);
        if (!api.enumDeviceInterfaces(deviceSet, nullptr, &kComPortInterfaceClass, index, &interfaceData))
            break;

        // Asked without a buffer only to learn which device owns the interface;
        // the "buffer too small" failure is expected and of no interest.
        SP_DEVINFO_DATA deviceData{};
        deviceData.cbSize = sizeof(deviceData);
        DWORD detailSize = 0;
        api.getDeviceInterfaceDetail(deviceSet, &interfaceData, nullptr, 0, &detailSize, &deviceData);

        // Filled with spaces: a name that cannot be read stays blank rather than empty.
        // Read wide, so it is the same whatever the system's ANSI code page;
        // the list carries it in GBK, as every text of the core.
        const std::string name = readTextProperty(api, deviceSet, deviceData, SPDRP_FRIENDLYNAME, L' ');
        std::string friendlyName = gbkFromUtf8(name);
        const int number = portNumberFromFriendlyName(friendlyName);
        // The name stands as the port's description for the operator too.
        if (number >= 1) {
            PortRegistry::setDescription(number, name);
            PortRegistry::setAdapter(
                number, adapterFromDeviceIds(readTextProperty(api, deviceSet, deviceData, SPDRP_HARDWAREID),
                                             readInstanceId(api, deviceSet, deviceData),
                                             readTextProperty(api, deviceSet, deviceData, SPDRP_LOCATION_INFORMATION),
                                             readParentInstanceId(deviceData.DevInst)));
        }
        ports.push_back({std::move(friendlyName), number});
    }

    api.destroyDeviceInfoList(deviceSet);
    return ports;
}

// Every port is a COM port here, with the name the platform gives it: there is
// no folder of offered terminals, and platformPorts() lists the system's ports.
std::string virtualPortFolder() { return {}; }
std::vector<PresentPort> virtualPorts() { return {}; }
std::vector<PresentPort> systemPorts() { return {}; }

} // namespace quorvex
