#pragma once
// SHA-256 (FIPS 180-4) of a byte string, as 64 lower-case hex digits: the
// record names the --from file by its digest, so a line shows which bytes its
// values came from even after the file was edited.

#include <string>
#include <string_view>

namespace quorvex::cli {

std::string sha256Hex(std::string_view bytes);

} // namespace quorvex::cli
