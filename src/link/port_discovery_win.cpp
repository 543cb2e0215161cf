#include "link/port_enum_win.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <setupapi.h>

#include <algorithm>

namespace quorvex {

namespace {

// GUID_DEVINTERFACE_COMPORT, defined here so that linking needs no GUID library.
const GUID kComPortInterfaceClass = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

std::string readFriendlyName(HDEVINFO deviceSet, SP_DEVINFO_DATA &deviceData)
{
    DWORD needed = 0;
    SetupDiGetDeviceRegistryPropertyA(deviceSet, &deviceData, SPDRP_FRIENDLYNAME, nullptr, nullptr, 0, &needed);

    // Filled with spaces: a name that cannot be read stays blank rather than
    // empty. A zero size gives an empty buffer, which the read leaves alone.
    std::string name(needed, ' ');
    SetupDiGetDeviceRegistryPropertyA(deviceSet, &deviceData, SPDRP_FRIENDLYNAME, nullptr,
                                      reinterpret_cast<PBYTE>(name.data()), needed, &needed);

    // The text ends at the first NUL, or with the buffer when there is none.
    name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
    return name;
}

} // namespace

std::vector<std::string> enumerateComPortFriendlyNames()
{
    std::vector<std::string> names;

    HDEVINFO deviceSet = SetupDiGetClassDevsA(&kComPortInterfaceClass, nullptr, nullptr,
                                              DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (deviceSet == INVALID_HANDLE_VALUE)
        return names;

    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof(interfaceData);
        if (!SetupDiEnumDeviceInterfaces(deviceSet, nullptr, &kComPortInterfaceClass, index, &interfaceData))
            break;

        // Asked without a buffer only to learn which device owns the interface;
        // the "buffer too small" failure is expected and of no interest.
        SP_DEVINFO_DATA deviceData{};
        deviceData.cbSize = sizeof(deviceData);
        DWORD detailSize = 0;
        SetupDiGetDeviceInterfaceDetailA(deviceSet, &interfaceData, nullptr, 0, &detailSize, &deviceData);

        names.push_back(readFriendlyName(deviceSet, deviceData));
    }

    SetupDiDestroyDeviceInfoList(deviceSet);
    return names;
}

} // namespace quorvex
