#pragma once
// The one place where the system's byte strings (GBK, as sent to and received
// from the device, and every message and caption) meet the UTF-8 that a
// toolkit, a terminal or a JSON document speaks. The core holds GBK; a window
// or the command-line program converts where it shows or reads a text.
//
// Platform code behind this header: glibc's iconv (gbk_text_posix.cpp), code
// page 936 through MultiByteToWideChar/WideCharToMultiByte (gbk_text_win.cpp).

#include <string>
#include <string_view>

namespace quorvex {

// GBK bytes to UTF-8; a byte sequence GBK cannot decode keeps its place as U+FFFD
// (a lead byte before a byte that cannot trail it stands alone, so the comma, CR
// or digit after it stays). The result is always valid UTF-8.
std::string utf8FromGbk(std::string_view gbk);

// UTF-8 to GBK bytes; a character GBK cannot encode (or a byte that is not
// UTF-8) becomes '?'. On Linux, characters without a visible form (soft hyphen,
// zero-width and direction marks, variation selectors) are left out.
std::string gbkFromUtf8(std::string_view utf8);

// Whether `bytes` is valid GBK throughout (an empty text is).
bool isValidGbk(std::string_view bytes);

} // namespace quorvex
