#pragma once
// The ids by which Windows' SetupAPI names a port's USB device, read as the
// AdapterIdentity that Linux reads from sysfs. Portable, so it is tested everywhere.

#include "link/port_identity.h"

#include <string>

namespace quorvex {

// Windows: what SetupAPI's ids tell of a USB adapter. `hardwareId` as
// "USB\VID_0403&PID_6001&REV_0600" (FTDIBUS\COMPORT&VID_0403&PID_6001 too),
// `instanceId` as "USB\VID_2341&PID_0043\75833353035351B0E1A1": the ids in
// lower case as on Linux ("0403"); "MI_01" gives the interface "01". The
// serial number is the last part of an instance id "USB\VID_v&PID_p\SERIAL":
// the port's own, else its parent device's (`parentInstanceId`, the USB device
// above one interface of a composite device or above a vendor's bus driver's
// port) when that is the same vendor's same product; never a part that Windows
// made up for a device without one (it holds '&'). `location` is kept as given
// (SPDRP_LOCATION_INFORMATION).
AdapterIdentity adapterFromDeviceIds(const std::string &hardwareId, const std::string &instanceId,
                                     const std::string &location = {}, const std::string &parentInstanceId = {});

} // namespace quorvex
