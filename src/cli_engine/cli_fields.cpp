#include "cli_engine/cli_fields.h"

#include "protocol/parameter_rules.h"

#include <algorithm>

namespace quorvex::cli {

const std::array<std::string, 10> kFieldNames = {
    "com1.baud", "com1.parity", "com2.baud", "com2.parity", "com3.baud",
    "com3.parity", "com4.baud", "com4.parity", "timeout", "interval",
};

int fieldIndexOf(std::string_view name)
{
    const auto found = std::find(kFieldNames.begin(), kFieldNames.end(), name);
    return found == kFieldNames.end() ? -1 : int(found - kFieldNames.begin());
}

namespace {

std::string joined(const auto &texts)
{
    std::string out;
    for (const std::string &text : texts) {
        if (!out.empty())
            out += ' ';
        out += text;
    }
    return out;
}

bool allDigits(const std::string &value)
{
    return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string refusal(int field, const std::string &value)
{
    return kFieldNames[size_t(field)] + ": \"" + value + "\" is not allowed; allowed values: " + allowedValuesOf(field);
}

} // namespace

std::string fieldNameList() { return joined(kFieldNames); }

std::string allowedValuesOf(int field)
{
    if (const std::vector<std::string> *table = itemTableOf(field))
        return joined(*table);
    return "decimal digits, " + std::to_string(kBoxValueMin) + " to " + std::to_string(kBoxValueMax);
}

CheckedValue checkFieldValue(int field, const std::string &value)
{
    if (const std::vector<std::string> *table = itemTableOf(field)) {
        // The device takes exactly a table's text; a field that merely holds one
        // ("12000" holds "1200") would read back as something else.
        if (std::find(table->begin(), table->end(), value) != table->end())
            return {value, {}};
        return {{}, refusal(field, value)};
    }
    // Digits only, so the range rule reads exactly the number given (it would
    // also read "12abc" or " 12" as 12 and let them stand).
    if (!allDigits(value) || clampedBoxText(value).has_value())
        return {{}, refusal(field, value)};
    // Within 0..10000 now: the leading zeros go.
    const std::size_t first = value.find_first_not_of('0');
    return {first == std::string::npos ? std::string("0") : value.substr(first), {}};
}

} // namespace quorvex::cli
