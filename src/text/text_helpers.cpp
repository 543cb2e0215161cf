#include "text/text_helpers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace quorvex {

const std::string kErrorText("\x3C\xB4\xED\xCE\xF3\x3E", 6);

namespace {

// A byte of 0x80 or above leads a double-byte character.
bool isLeadByte(char c)
{
    return static_cast<unsigned char>(c) >= 0x80;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string asciiLowered(std::string_view text)
{
    std::string copy(text);
    for (char &c : copy)
        c = asciiLower(c);
    return copy;
}

bool bytesMatchAt(std::string_view text, std::size_t at, std::string_view pattern)
{
    return at <= text.size() && text.size() - at >= pattern.size() && text.compare(at, pattern.size(), pattern) == 0;
}

// Finds `pattern` from the 0-based index `from` on, never beginning at a trail
// byte: the markers around a port number must not be matched inside a Chinese
// character of the device name. Returns a 0-based index or npos.
std::size_t findCharacterWise(std::string_view text, std::string_view pattern, std::size_t from)
{
    std::size_t p = from;
    while (p < text.size()) {
        if (text.size() - p < pattern.size())
            return std::string_view::npos;
        if (bytesMatchAt(text, p, pattern))
            return p;
        if (isLeadByte(text[p])) {
            if (p == text.size() - 1)
                return std::string_view::npos;
            p += 2;
        } else {
            p += 1;
        }
    }
    return std::string_view::npos;
}

// Full-width forms as the Chinese input methods type them, mapped to the ASCII
// that the number reader understands; everything else stays as it is.
std::string toHalfWidth(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char lead = text[i];
        if (!isLeadByte(lead)) {
            out += lead;
            ++i;
            continue;
        }
        if (i == text.size() - 1)
            break; // a lead byte without its trail byte is dropped
        const auto hi = static_cast<unsigned char>(lead);
        const auto lo = static_cast<unsigned char>(text[i + 1]);
        if (hi == 0xA3 && lo >= 0xA1 && lo <= 0xFE) {
            out += static_cast<char>(lo - 0x80);
        } else if (hi == 0xA1 && lo == 0xA1) {
            out += ' ';
        } else if (hi == 0xA1 && lo == 0xAB) {
            out += '~';
        } else if (hi == 0xA1 && (lo == 0xEE || lo == 0xEF)) {
            out += '*';
        } else {
            out += lead;
            out += text[i + 1];
        }
        i += 2;
    }
    return out;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

int findText(std::string_view text, std::string_view pattern, int start, bool ignoreCase)
{
    if (start == 0)
        start = 1;
    if (text.empty() || pattern.empty())
        return -1;
    if (start < 0 || static_cast<std::size_t>(start) > text.size() + 1)
        return -1;

    const auto from = static_cast<std::size_t>(start - 1);
    const std::size_t found = ignoreCase ? asciiLowered(text).find(asciiLowered(pattern), from) : text.find(pattern, from);
    return found == std::string_view::npos ? -1 : static_cast<int>(found + 1);
}

int splitNonEmpty(std::string_view text, std::string_view delimiter, int limit, std::vector<std::string> &out)
{
    out.clear();
    if (text.empty() || limit < 0)
        return 0;

    const std::string_view delim = delimiter.empty() ? std::string_view(",") : delimiter;
    const std::size_t d = delim.size();
    const std::size_t n = text.size();

    std::size_t segmentStart = 0;
    std::size_t q = 0;
    int rawSegments = 0;
    while (n - q >= d) {
        if (bytesMatchAt(text, q, delim)) {
            if (q > segmentStart)
                out.emplace_back(text.substr(segmentStart, q - segmentStart));
            ++rawSegments;
            segmentStart = q + d;
            q = segmentStart;
            // The limit counts empty segments too; what lies past it is dropped.
            if (limit != 0 && rawSegments == limit)
                return static_cast<int>(out.size());
        } else if (isLeadByte(text[q])) {
            if (q == n - 1)
                break;
            q += 2;
        } else {
            q += 1;
        }
    }
    if (segmentStart < n)
        out.emplace_back(text.substr(segmentStart));
    return static_cast<int>(out.size());
}

std::string textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker)
{
    if (startMarker.empty() || endMarker.empty())
        return kErrorText;

    const std::size_t s = findCharacterWise(text, startMarker, 0);
    if (s == std::string_view::npos)
        return kErrorText;
    const std::size_t from = s + startMarker.size();
    const std::size_t e = findCharacterWise(text, endMarker, from);
    if (e == std::string_view::npos)
        return kErrorText;
    return std::string(text.substr(from, e - from));
}

int textToInt(std::string_view text, int *overflow)
{
    const std::string half = toHalfWidth(text);
    std::size_t i = 0;
    while (i < half.size() && isSpace(half[i]))
        ++i;

    bool negative = false;
    if (i < half.size() && (half[i] == '+' || half[i] == '-')) {
        negative = half[i] == '-';
        ++i;
    }

    // Unsigned arithmetic gives the modulo 2^32 wrap without signed overflow;
    // the exact magnitude, saturated, tells whether the wrap changed the value.
    constexpr std::uint64_t kMagnitudeCap = std::uint64_t(1) << 40;
    std::uint32_t value = 0;
    std::uint64_t magnitude = 0;
    while (i < half.size() && half[i] >= '0' && half[i] <= '9') {
        const auto digit = static_cast<std::uint32_t>(half[i] - '0');
        value = value * 10u + digit;
        magnitude = std::min(magnitude * 10u + digit, kMagnitudeCap);
        ++i;
    }
    if (overflow) {
        const bool outside = magnitude > (negative ? std::uint64_t(1) << 31 : (std::uint64_t(1) << 31) - 1);
        *overflow = !outside ? 0 : negative ? -1 : 1;
    }
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

} // namespace quorvex
