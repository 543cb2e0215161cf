#include "text/gbk_text.h"

#include "text/utf8.h"
#include "text/wide_text.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace quorvex {

namespace {

constexpr UINT kGbkCodePage = 936;
constexpr wchar_t kReplacement = 0xFFFD;
// Code page 936 reads the single byte 0xFF as U+F8F5 and writes U+F8F5 as
// 0xFF; Wine's copy of the table lacks the first half, so it is settled here.
constexpr unsigned char kByteFF = 0xFF;
constexpr wchar_t kFillerOfByteFF = 0xF8F5;

bool isTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// The code page's character for one or two GBK bytes, or nothing when the
// bytes are not a character there.
bool decodeGbkChar(const char *bytes, int length, wchar_t &out)
{
    wchar_t wide[2];
    const int made = MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes, length, wide, 2);
    if (made != 1)
        return false;
    out = wide[0];
    return true;
}

// Walks `gbk` one character at a time: ASCII as it is, a lead byte with the
// byte after it as one character of the code page. A lead byte before a byte
// that cannot trail it, or at the end, becomes one U+FFFD and the walk goes on
// at the next byte, so the bytes after it keep their meaning (a lead byte
// before a comma leaves the comma); a lead and trail byte that the code page
// does not define are one U+FFFD together.
bool decodeGbk(std::string_view gbk, std::wstring &wide)
{
    bool valid = true;
    wide.reserve(gbk.size());
    for (std::size_t at = 0; at < gbk.size();) {
        const auto lead = static_cast<unsigned char>(gbk[at]);
        if (lead < 0x80) {
            wide.push_back(wchar_t(lead));
            ++at;
            continue;
        }
        if (lead == kByteFF) {
            wide.push_back(kFillerOfByteFF);
            ++at;
            continue;
        }
        wchar_t decoded = 0;
        if (IsDBCSLeadByteEx(kGbkCodePage, lead)) {
            if (at + 1 < gbk.size() && isTrailByte(static_cast<unsigned char>(gbk[at + 1]))) {
                const bool known = decodeGbkChar(gbk.data() + at, 2, decoded);
                wide.push_back(known ? decoded : kReplacement);
                valid = valid && known;
                at += 2;
                continue;
            }
        } else if (decodeGbkChar(gbk.data() + at, 1, decoded)) {
            wide.push_back(decoded);
            ++at;
            continue;
        }
        wide.push_back(kReplacement);
        valid = false;
        ++at;
    }
    return valid;
}

} // namespace

std::string utf8FromGbk(std::string_view gbk)
{
    std::wstring wide;
    decodeGbk(gbk, wide);
    return utf8FromWide(wide);
}

std::string gbkFromUtf8(std::string_view utf8)
{
    // GBK holds only characters of the basic plane: anything beyond it, and
    // every byte that is not UTF-8, goes to the code page as '?' itself.
    // Invisible characters are left out.
    std::wstring wide;
    wide.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t code = 0;
        const std::size_t length = utf8Sequence(utf8.substr(at), code);
        if (length == 0) {
            wide.push_back(L'?');
            ++at;
            continue;
        }
        if (!isDefaultIgnorable(code))
            wide.push_back(code > 0xFFFF ? L'?' : wchar_t(code));
        at += length;
    }
    if (wide.empty())
        return {};
    // Without best fit, a character the code page lacks becomes the default
    // character '?' instead of a look-alike (an accented letter its base letter).
    const int length = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()),
                                           nullptr, 0, "?", nullptr);
    std::string gbk(std::size_t(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), gbk.data(), length,
                            "?", nullptr);
    return gbk;
}

bool isValidGbk(std::string_view bytes)
{
    std::wstring wide;
    return decodeGbk(bytes, wide);
}

} // namespace quorvex
