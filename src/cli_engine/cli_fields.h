#pragma once
// The ten parameters as quorvex-cli names them on its command line, in its
// parameter files and in its output: com1.baud ... com4.parity, timeout,
// interval. A name's place in kFieldNames is its field index in the parameter
// record (the order of a parameter reply and of the set line).
//
// A value is checked against the protocol's own tables and range before any
// byte goes to a device: a baud rate from the baud table, a parity from the
// parity table, a timeout or interval of decimal digits within 0 to 10000.
// Names and values are UTF-8 as the terminal gives them; a value that passes
// is ASCII, so it goes out in the set line as it is.

#include <array>
#include <string>
#include <string_view>

namespace quorvex::cli {

extern const std::array<std::string, 10> kFieldNames;

// The field index of `name` (exact, lower case), or -1.
int fieldIndexOf(std::string_view name);

// The field names joined by spaces, as the messages list them.
std::string fieldNameList();

// A value as it goes out in the set line, or why it may not.
struct CheckedValue {
    std::string value; // the decimal text without leading zeros for a number
    std::string error; // empty when the value is good
};
// Names the field and the allowed values when the value is refused.
CheckedValue checkFieldValue(int field, const std::string &value);

// What the allowed values of a field are, in words ("1200 2400 ... 230400").
std::string allowedValuesOf(int field);

} // namespace quorvex::cli
