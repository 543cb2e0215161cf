#include "text/text_helpers.h"

#include <algorithm>

#include <cstdint>

namespace quorvex {

const QByteArray kErrorText("\x3C\xB4\xED\xCE\xF3\x3E", 6);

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

QByteArray asciiLowered(const QByteArray &text)
{
    QByteArray copy = text;
    for (char &c : copy)
        c = asciiLower(c);
    return copy;
}

bool bytesMatchAt(const QByteArray &text, qsizetype at, const QByteArray &pattern)
{
    if (at < 0 || text.size() - at < pattern.size())
        return false;
    for (qsizetype k = 0; k < pattern.size(); ++k) {
        if (text[at + k] != pattern[k])
            return false;
    }
    return true;
}

// Finds `pattern` from the 0-based index `from` on, never beginning at a trail
// byte: the markers around a port number must not be matched inside a Chinese
// character of the device name. Returns a 0-based index or -1.
qsizetype findCharacterWise(const QByteArray &text, const QByteArray &pattern, qsizetype from)
{
    qsizetype p = from;
    while (p >= 0 && p < text.size()) {
        if (text.size() - p < pattern.size())
            return -1;
        if (bytesMatchAt(text, p, pattern))
            return p;
        if (isLeadByte(text[p])) {
            if (p == text.size() - 1)
                return -1;
            p += 2;
        } else {
            p += 1;
        }
    }
    return -1;
}

// Full-width forms as the Chinese input methods type them, mapped to the ASCII
// that the number reader understands; everything else stays as it is.
QByteArray toHalfWidth(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const char lead = text[i];
        if (!isLeadByte(lead)) {
            out.append(lead);
            ++i;
            continue;
        }
        if (i == text.size() - 1)
            break; // a lead byte without its trail byte is dropped
        const auto hi = static_cast<unsigned char>(lead);
        const auto lo = static_cast<unsigned char>(text[i + 1]);
        if (hi == 0xA3 && lo >= 0xA1 && lo <= 0xFE) {
            out.append(static_cast<char>(lo - 0x80));
        } else if (hi == 0xA1 && lo == 0xA1) {
            out.append(' ');
        } else if (hi == 0xA1 && lo == 0xAB) {
            out.append('~');
        } else if (hi == 0xA1 && (lo == 0xEE || lo == 0xEF)) {
            out.append('*');
        } else {
            out.append(lead);
            out.append(text[i + 1]);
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

int findText(const QByteArray &text, const QByteArray &pattern, int start, bool ignoreCase)
{
    if (start == 0)
        start = 1;
    if (text.isEmpty() || pattern.isEmpty())
        return -1;
    if (start < 0 || start > text.size() + 1)
        return -1;

    const qsizetype from = start - 1;
    const qsizetype found = ignoreCase ? asciiLowered(text).indexOf(asciiLowered(pattern), from)
                                       : text.indexOf(pattern, from);
    return found < 0 ? -1 : static_cast<int>(found + 1);
}

int splitNonEmpty(const QByteArray &text, const QByteArray &delimiter, int limit, QList<QByteArray> &out)
{
    out.clear();
    if (text.isEmpty() || limit < 0)
        return 0;

    const QByteArray delim = delimiter.isEmpty() ? QByteArray(",") : delimiter;
    const qsizetype d = delim.size();
    const qsizetype n = text.size();

    qsizetype segmentStart = 0;
    qsizetype q = 0;
    int rawSegments = 0;
    while (n - q >= d) {
        if (bytesMatchAt(text, q, delim)) {
            if (q > segmentStart)
                out.append(text.mid(segmentStart, q - segmentStart));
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
        out.append(text.mid(segmentStart));
    return static_cast<int>(out.size());
}

QByteArray textBetween(const QByteArray &text, const QByteArray &startMarker, const QByteArray &endMarker)
{
    if (startMarker.isEmpty() || endMarker.isEmpty())
        return kErrorText;

    const qsizetype s = findCharacterWise(text, startMarker, 0);
    if (s < 0)
        return kErrorText;
    const qsizetype from = s + startMarker.size();
    const qsizetype e = findCharacterWise(text, endMarker, from);
    if (e < 0)
        return kErrorText;
    return text.mid(from, e - from);
}

int textToInt(const QByteArray &text, int *overflow)
{
    const QByteArray half = toHalfWidth(text);
    qsizetype i = 0;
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
