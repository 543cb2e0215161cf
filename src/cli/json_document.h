#pragma once
// JSON as quorvex-cli reads and prints it, on nlohmann::json values.
//
// Reading (write --from): a document is an object or an array. The reader is
// lenient where a hand-edited parameter file tends to be (raw control
// characters and unknown escapes in strings, "1." and ".5" as numbers, a
// UTF-8 byte order mark) and strict elsewhere; a duplicate key keeps its last
// value. A document it refuses comes back with the reason and the byte offset
// the program has always named ("garbage at the end of the document", 3).
// Numbers that are whole and fit 64 bits become integers ("1.0", "1e2" too),
// every other number a double; \u escapes that leave a lone surrogate read as
// "?". Nesting is limited to 1024 levels.
//
// Printing: the indented form, four spaces a level, object keys in byte order,
// strings as UTF-8 with the control characters, quote and backslash escaped,
// an empty array or object on two lines, and a line end after the document.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::cli {

struct JsonReading {
    std::optional<nlohmann::json> document; // an object or an array; empty on an error
    std::string error;                      // what is wrong ("unterminated object"); empty when read
    std::size_t offset = 0;                 // where, in bytes from the start
};

JsonReading readJsonDocument(std::string_view text);

// `value` in the indented form, with the line end. A string that is no UTF-8
// has U+FFFD in place of what cannot be read.
std::string indentedJson(const nlohmann::json &value);

} // namespace quorvex::cli
