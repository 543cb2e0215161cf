#include "link/port_discovery.h"

#include "link/port_registry.h"
#include "text/gbk_text.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <setupapi.h>

#include <algorithm>

// The COM ports SetupAPI lists as present, in its order, each named as the
// platform names it. setupapi.dll is loaded and its functions looked up by name
// when first needed: a program that never lists ports never loads it, and one
// where it cannot be loaded lists no ports.

namespace quorvex {

namespace {

// GUID_DEVINTERFACE_COMPORT, defined here so that linking needs no GUID library.
const GUID kComPortInterfaceClass = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

struct SetupApi {
    decltype(&SetupDiGetClassDevsA) getClassDevs = nullptr;
    decltype(&SetupDiEnumDeviceInterfaces) enumDeviceInterfaces = nullptr;
    decltype(&SetupDiGetDeviceInterfaceDetailA) getDeviceInterfaceDetail = nullptr;
    decltype(&SetupDiGetDeviceRegistryPropertyA) getDeviceRegistryProperty = nullptr;
    decltype(&SetupDiDestroyDeviceInfoList) destroyDeviceInfoList = nullptr;

    bool complete() const
    {
        return getClassDevs && enumDeviceInterfaces && getDeviceInterfaceDetail && getDeviceRegistryProperty &&
               destroyDeviceInfoList;
    }
};

template <typename Function> void resolve(HMODULE module, const char *name, Function &function)
{
    // Through void*: GetProcAddress's FARPROC fits no real signature.
    function = reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

// Loaded once for the life of the process.
const SetupApi &setupApi()
{
    static const SetupApi api = [] {
        SetupApi found;
        const HMODULE module = LoadLibraryA("setupapi.dll");
        if (!module)
            return found;
        resolve(module, "SetupDiGetClassDevsA", found.getClassDevs);
        resolve(module, "SetupDiEnumDeviceInterfaces", found.enumDeviceInterfaces);
        resolve(module, "SetupDiGetDeviceInterfaceDetailA", found.getDeviceInterfaceDetail);
        resolve(module, "SetupDiGetDeviceRegistryPropertyA", found.getDeviceRegistryProperty);
        resolve(module, "SetupDiDestroyDeviceInfoList", found.destroyDeviceInfoList);
        return found;
    }();
    return api;
}

std::string readFriendlyName(const SetupApi &api, HDEVINFO deviceSet, SP_DEVINFO_DATA &deviceData)
{
    DWORD needed = 0;
    api.getDeviceRegistryProperty(deviceSet, &deviceData, SPDRP_FRIENDLYNAME, nullptr, nullptr, 0, &needed);

    // Filled with spaces: a name that cannot be read stays blank rather than
    // empty. A zero size gives an empty buffer, which the read leaves alone.
    std::string name(needed, ' ');
    api.getDeviceRegistryProperty(deviceSet, &deviceData, SPDRP_FRIENDLYNAME, nullptr,
                                  reinterpret_cast<PBYTE>(name.data()), needed, &needed);

    // The text ends at the first NUL, or with the buffer when there is none.
    name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
    return name;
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

        std::string friendlyName = readFriendlyName(api, deviceSet, deviceData);
        const int number = portNumberFromFriendlyName(friendlyName);
        // The name is in the system's ANSI code page; it stands as the port's
        // description for the operator too.
        if (number >= 1)
            PortRegistry::setDescription(number, utf8FromGbk(friendlyName));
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
