// quorvex-gbk-table: prints what the GBK conversions make of every one- and
// two-byte text, of a few longer ones, and of every character of the basic
// plane and some beyond, one line each:
//   d <GBK bytes> <UTF-8 of utf8FromGbk> <isValidGbk>
//   e <code point or UTF-8 bytes> <GBK of gbkFromUtf8> <isValidUtf8>
// Built on Linux (glibc's iconv) and for Windows (code page 936, run under
// Wine), the two tables must be equal line for line:
// scripts/check-windows-wine.sh compares them.

#include "text/gbk_text.h"
#include "text/utf8.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

std::string hex(const std::string &bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 0xF];
    }
    return out;
}

// Written out here rather than taken from text/utf8.h: the inputs stay
// independent of the code under test, which encodes and decodes with that one.
std::string utf8Of(char32_t c)
{
    std::string out;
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
    return out;
}

void decoded(const std::string &gbk)
{
    std::printf("d %s %s %d\n", hex(gbk).c_str(), hex(quorvex::utf8FromGbk(gbk)).c_str(), quorvex::isValidGbk(gbk));
}

void encoded(const std::string &label, const std::string &utf8)
{
    std::printf("e %s %s %d\n", label.c_str(), hex(quorvex::gbkFromUtf8(utf8)).c_str(), quorvex::isValidUtf8(utf8));
}

} // namespace

int main()
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY); // the same line ends as on Linux
#endif
    for (int first = 0; first < 256; ++first) {
        decoded(std::string(1, char(first)));
        for (int second = 0; second < 256; ++second)
            decoded({char(first), char(second)});
    }
    // Lead bytes before what cannot trail them, in a row, and at the end.
    for (const char *gbk : {"x\xB0,y", "ab\xB0", "\xB0\r\n", "\x81\x30\x81\x30", "\xB0\xB0\xB0", "\x81\x7F\x40",
                            "\xFE\xFE\xFE", "\xA1\xA1\xA1", "\xC9\xCF\xB5\xE7\xC7\xB0\x35\xC3\xEB"})
        decoded(gbk);

    for (char32_t c = 0; c < 0x10000; ++c) {
        if (c < 0xD800 || c > 0xDFFF)
            encoded(hex(utf8Of(c)), utf8Of(c));
    }
    for (char32_t c = 0x10000; c < 0x110000; c += 0x1001)
        encoded(hex(utf8Of(c)), utf8Of(c));
    for (const char32_t c : {0x1BCA0, 0x1D173, 0x1F600, 0xE0001, 0xE0100, 0xE0FFF})
        encoded(hex(utf8Of(c)), utf8Of(c));
    // Bytes that are not UTF-8: stray, overlong, surrogate, cut short, past U+10FFFF.
    for (const char *utf8 : {"\x80", "a\xC0\x80" "b", "\xED\xA0\x80", "\xE4\xB8", "\xE4\xB8" "a", "\xF4\x90\x80\x80",
                             "\xFF", "\xC2", "\xE4\xB8\xAD\xE6", "\xE4\xB8\xAD\xE6\x96\x87"})
        encoded(hex(utf8), utf8);
    return 0;
}
