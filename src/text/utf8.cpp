/*
 * Decodes, encodes and checks UTF-8, keeping no state between calls. utf8Sequence does the strict
 * decoding, and isValidUtf8 only steps through a text with it, so the two agree on what is valid.
 * appendUtf8 goes the other way for one code point, taking it as given.
 */
#include "text/utf8.h"

namespace quorvex {

std::size_t utf8Sequence(std::string_view s, char32_t &code)
{
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        code = b0;
        return 1;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    // C0 and C1 could only lead overlong forms of values below 0x80, so they fall through to the
    // final refusal.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        code = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        code = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0; // no overlong forms
        if (b0 == 0xED)
            high = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        code = b0 & 0x07;
        // F0 with a second byte below 0x90 would give a value under 0x10000, which three bytes
        // hold.
        if (b0 == 0xF0)
            low = 0x90;
        if (b0 == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= s.size())
            return 0;
        const auto b = static_cast<unsigned char>(s[k]);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
            return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        code = (code << 6) | (b & 0x3F);
    }
    return length;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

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
    // Both ends are inclusive, so a single code point is a range with equal ends.
    for (const Range &r : kRanges) {
        if (c >= r.first && c <= r.last)
            return true;
    }
    return false;
}

// Declared with the GBK conversions; the same on every platform.
bool isValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t code = 0;
        // The loop condition keeps this view non-empty, which utf8Sequence needs because it reads
        // the first byte unchecked.
        const std::size_t length = utf8Sequence(bytes.substr(i), code);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

} // namespace quorvex
