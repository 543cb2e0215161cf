#pragma once
// How the simulator reads the texts of its command line, in one place: the
// program's options and the fault names (parseFault) read numbers alike.

#include <optional>
#include <string>
#include <string_view>

namespace quorvex::devsim {

// `bytes` as valid UTF-8: each byte that starts no valid sequence (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate, a value
// past U+10FFFF) becomes U+FFFD, and a byte-order mark in front is dropped.
// The program's arguments are read through this,
// so an option, a name or a message never carries a broken sequence.
std::string validUtf8(std::string_view bytes);

// The int that a decimal text stands for: ASCII digits after at most one sign
// ('+' or '-'), ASCII white space (tab to CR, space) allowed around them; nullopt
// when the text is no such number or the number lies outside int.
std::optional<int> decimalNumber(std::string_view text);

} // namespace quorvex::devsim
