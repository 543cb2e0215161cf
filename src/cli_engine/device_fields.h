#pragma once
// The ten fields as the device itself wrote them in its parameter reply. The
// parameter form reads a reply through the window's rules (a baud rate is the
// first table entry found in the field, a number is kept within 0..10000), so
// "12000" reads as 1200 and "20000" as 10000. A write from the command line
// sends every field it was not asked to change back as these bytes, so it
// changes only what it was asked to change.

#include "cli_engine/cli_request.h"
#include "protocol/parameter_rules.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace quorvex::cli {

using DeviceFields = std::array<std::string, kParameterCount>;

// The fields of a parameter reply that holds all ten: the first without the
// command prefix (and what came before it), the last without the line end.
// Nothing for a reply that is no parameter reply or has fewer than ten fields.
std::optional<DeviceFields> deviceFieldsOf(const std::string &reply);

// The set line's ten texts: the device's own fields with `settings` put in.
DeviceFields fieldsToWrite(const DeviceFields &device, const std::vector<FieldSetting> &settings);

// A reply to the set line that says the device did not take it.
bool isSetRefused(const std::string &reply);

} // namespace quorvex::cli
