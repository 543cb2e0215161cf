#pragma once
// UTF-8 and the UTF-16 that Windows' wide functions take and give (Windows
// only: wide_text_win.cpp). A sequence that is not UTF-8 becomes U+FFFD.

#include <string>
#include <string_view>

namespace quorvex {

std::wstring wideFromUtf8(std::string_view utf8);
std::string utf8FromWide(std::wstring_view wide);

} // namespace quorvex
