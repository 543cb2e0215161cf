// The four text helpers and the code page conversions against the plain
// reading of their rules (reference_rules.h).
//
// Input: a flags byte (bit 0 ignore case, bits 1-7 the start position 0..127),
// a limit byte (signed: the segment limit of the split), then up to three
// texts separated by NUL bytes (the system's texts hold none): the text, a
// pattern that also serves as delimiter and start marker, and an end marker.
#include "reference_rules.h"
#include "text/gbk_text.h"
#include "text/utf8.h"
#include "text/text_helpers.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string hex(const std::string &bytes)
{
    std::string out;
    char digits[4];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, out.empty() ? "%02x" : " %02x", c);
        out += digits;
    }
    return out;
}

[[noreturn]] void mismatch(const char *what, const std::string &text, const std::string &other)
{
    std::fprintf(stderr, "%s differs from the reference for text \"%s\" and \"%s\"\n", what, hex(text).c_str(),
                 hex(other).c_str());
    std::abort();
}

// The part of `input` before the `index`-th NUL byte and after the one before it.
std::string part(std::string_view input, int index)
{
    std::size_t from = 0;
    for (int i = 0; i < index; ++i) {
        const std::size_t nul = input.find('\0', from);
        if (nul == std::string_view::npos)
            return {};
        from = nul + 1;
    }
    return std::string(input.substr(from, input.find('\0', from) - from));
}

// U+FFFD in UTF-8: GBK holds no such character, so it stands for a sequence
// the decoding could not read.
bool holdsReplacement(const std::string &utf8) { return utf8.find("\xEF\xBF\xBD") != std::string::npos; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const bool ignoreCase = (data[0] & 1) != 0;
    const int start = data[0] >> 1;
    const int limit = static_cast<int8_t>(data[1]);
    const std::string_view input(reinterpret_cast<const char *>(data + 2), size - 2);
    const std::string text = part(input, 0);
    const std::string pattern = part(input, 1);
    const std::string endMarker = part(input, 2);

    if (quorvex::findText(text, pattern, start, ignoreCase) != reference::findText(text, pattern, start, ignoreCase))
        mismatch("findText", text, pattern);

    // The output list is emptied first, whatever it held.
    std::vector<std::string> segments {"left over"};
    const int count = quorvex::splitNonEmpty(text, pattern, limit, segments);
    const std::vector<reference::Bytes> expected = reference::splitNonEmpty(text, pattern, limit);
    if (count != int(segments.size()) || segments != expected)
        mismatch("splitNonEmpty", text, pattern);

    if (quorvex::textBetween(text, pattern, endMarker) != reference::textBetween(text, pattern, endMarker))
        mismatch("textBetween", text, pattern + '|' + endMarker);
    // As port discovery reads a number out of a device's name.
    const std::string between = quorvex::textBetween(text, "COM", ")");
    if (quorvex::textToInt(between) != reference::textToInt(reference::textBetween(text, "COM", ")")))
        mismatch("the port number", text, between);

    if (quorvex::textToInt(text) != reference::textToInt(text))
        mismatch("textToInt", text, std::string());

    // Every conversion ends in valid UTF-8 or valid GBK; every valid GBK text
    // (ASCII, what the device speaks, among them) comes back byte for byte; a
    // text is valid exactly when its reading needs no replacement character.
    const std::string shown = quorvex::utf8FromGbk(text);
    const std::string back = quorvex::gbkFromUtf8(shown);
    if (!quorvex::isValidUtf8(shown))
        mismatch("the UTF-8 of a GBK text", text, shown);
    if (!quorvex::isValidGbk(back))
        mismatch("the GBK of a UTF-8 text", shown, back);
    const bool valid = quorvex::isValidGbk(text);
    if (valid == holdsReplacement(shown))
        mismatch("the validity of a GBK text", text, shown);
    if (valid && back != text)
        mismatch("the GBK round trip", text, back);
    // Any bytes at all, read as UTF-8, give valid GBK.
    const std::string gbk = quorvex::gbkFromUtf8(text);
    if (!quorvex::isValidGbk(gbk))
        mismatch("the GBK of arbitrary bytes", text, gbk);
    return 0;
}
