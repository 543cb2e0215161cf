#pragma once
// UTF-8 read and written one code point at a time, and the Unicode property
// both GBK conversions need. The one decoder of the system: the GBK conversions
// on either platform and the command-line program's JSON reader agree on what
// valid UTF-8 is because they all read it here.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvex {

// The UTF-8 sequence at the start of `s` (not empty): its length, with its code
// point in `code`; 0 when the first byte begins no valid sequence (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate, a
// value past U+10FFFF), and `code` then means nothing.
std::size_t utf8Sequence(std::string_view s, char32_t &code);

// Whether `bytes` is valid UTF-8 throughout (an empty text is).
bool isValidUtf8(std::string_view bytes);

// Appends the UTF-8 of `c` (at most U+10FFFF) to `out`.
void appendUtf8(std::string &out, char32_t c);

// Whether `c` is invisible by definition (default-ignorable: soft hyphen,
// zero-width and direction marks, variation selectors, tags).
bool isDefaultIgnorable(char32_t c);

} // namespace quorvex
