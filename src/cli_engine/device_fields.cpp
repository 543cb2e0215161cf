/*
 * Splits a device's parameter reply into its field texts, lays requested changes over them so that
 * a write starts from what the device sent, and recognises a refused set line.
 */
#include "cli_engine/device_fields.h"

#include "protocol/command_lines.h"

namespace quorvex::cli {

std::optional<DeviceFields> deviceFieldsOf(const std::string &reply)
{
    const std::size_t prefix = reply.find(kCommandPrefix);
    if (prefix == std::string::npos)
        return std::nullopt;
    const std::vector<std::string> fields = parameterFields(reply.substr(prefix + kCommandPrefix.size()));
    if (fields.size() < std::size_t(kParameterCount))
        return std::nullopt;
    DeviceFields out;
    // Fields past the tenth are dropped, not treated as an error.
    for (std::size_t field = 0; field < out.size(); ++field)
        out[field] = fields[field];
    std::string &last = out.back();
    while (!last.empty() && (last.back() == '\r' || last.back() == '\n'))
        last.pop_back();
    return out;
}

DeviceFields fieldsToWrite(const DeviceFields &device, const std::vector<FieldSetting> &settings)
{
    DeviceFields out = device;
    for (const FieldSetting &setting : settings) {
        // An index out of range, such as the default -1, is skipped; of two settings for one field
        // the later wins.
        if (setting.field >= 0 && setting.field < kParameterCount)
            out[std::size_t(setting.field)] = setting.value;
    }
    return out;
}

bool isSetRefused(const std::string &reply) { return reply.find("set error") != std::string::npos; }

} // namespace quorvex::cli
