#include "text/gbk_text.h"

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

// Characters that are invisible by definition (default-ignorable: soft hyphen,
// zero-width and direction marks, variation selectors, tags): a GBK text
// leaves them out rather than writing '?' for them, as the Linux side does.
bool isDefaultIgnorable(char32_t c)
{
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kRanges[] = {
        {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160}, {0x17B4, 0x17B5},
        {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F}, {0x3164, 0x3164},
        {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const Range &r : kRanges) {
        if (c >= r.first && c <= r.last)
            return true;
    }
    return false;
}

// One UTF-8 sequence at `at`: its code point and length, or length 0 when the
// byte there begins no valid sequence (a stray continuation byte, a cut or
// overlong sequence, a surrogate, a value past U+10FFFF). Checked here rather
// than by the code page so that both platforms agree on what is valid.
struct Utf8Char {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

Utf8Char utf8CharAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        lowest = 0x10000;
    } else {
        return {};
    }
    if (text.size() - at < length)
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return {};
        value = (value << 6) | (next & 0x3F);
    }
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {};
    return {value, length};
}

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
    if (wide.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string gbkFromUtf8(std::string_view utf8)
{
    // GBK holds only characters of the basic plane: anything beyond it, and
    // every byte that is not UTF-8, goes to the code page as '?' itself.
    // Invisible characters are left out.
    std::wstring wide;
    wide.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8Char c = utf8CharAt(utf8, at);
        if (c.length == 0) {
            wide.push_back(L'?');
            ++at;
            continue;
        }
        if (!isDefaultIgnorable(c.codePoint))
            wide.push_back(c.codePoint > 0xFFFF ? L'?' : wchar_t(c.codePoint));
        at += c.length;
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

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Char c = utf8CharAt(bytes, at);
        if (c.length == 0)
            return false;
        at += c.length;
    }
    return true;
}

bool isValidGbk(std::string_view bytes)
{
    std::wstring wide;
    return decodeGbk(bytes, wide);
}

} // namespace quorvex
