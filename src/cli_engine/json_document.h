#pragma once
// JSON as quorvex-cli reads and prints it, by nlohmann-json.
//
// Reading (write --from): strict JSON (a UTF-8 byte order mark is let pass), a
// document that is an object or an array, and no key twice in one object: a
// hand-edited file that says a field twice is refused rather than read one way.
//
// Printing: the library's indented form, four spaces a level, object keys in
// byte order, a string that is no UTF-8 with U+FFFD in place of what cannot be
// read, and a line end after the document. An empty document (ports --json
// with no port present) takes two lines, "[" and "]".

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quorvex::cli {

struct JsonReading {
    std::optional<nlohmann::json> document; // an object or an array; empty on an error
    std::string error; // why not ("not JSON at byte 3: ..."), the library's words; empty when read
};

JsonReading readJsonDocument(std::string_view text);

std::string indentedJson(const nlohmann::json &value);

} // namespace quorvex::cli
