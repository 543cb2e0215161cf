#pragma once
// A second, deliberately plain reading of the text and parameter rules, written
// from the rules themselves on std::string and nothing else, so the fuzz targets
// can hold the system's routines against it. Slow and obvious on purpose: no
// sharing with the code under test, no Qt.
//
// Texts are GBK byte strings: a byte of 0x80 or above leads a two-byte
// character. Positions are 1-based; -1 means not found.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace reference {

using Bytes = std::string;

inline const Bytes kErrorText = "\x3C\xB4\xED\xCE\xF3\x3E"; // "<错误>" in GBK

inline bool isLead(char c) { return static_cast<unsigned char>(c) >= 0x80; }

inline Bytes lowered(Bytes s)
{
    for (char &c : s) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return s;
}

// Plain byte search; a match may begin on a trail byte.
inline int findText(const Bytes &text, const Bytes &pattern, int start, bool ignoreCase)
{
    if (start == 0)
        start = 1;
    if (text.empty() || pattern.empty())
        return -1;
    if (start < 0 || start > int(text.size()) + 1) // not settled by the rules; the system documents -1
        return -1;
    const Bytes t = ignoreCase ? lowered(text) : text;
    const Bytes p = ignoreCase ? lowered(pattern) : pattern;
    for (size_t i = size_t(start - 1); i + p.size() <= t.size(); ++i) {
        if (t.compare(i, p.size(), p) == 0)
            return int(i + 1);
    }
    return -1;
}

// The raw segments of the scan, then the non-empty ones.
inline std::vector<Bytes> splitNonEmpty(const Bytes &text, Bytes delimiter, int limit)
{
    std::vector<Bytes> raw;
    if (text.empty() || limit < 0)
        return {};
    if (delimiter.empty())
        delimiter = ",";
    const size_t d = delimiter.size();
    const size_t n = text.size();
    size_t segmentStart = 0;
    size_t q = 0;
    bool limitReached = false;
    while (n - q >= d) {
        if (text.compare(q, d, delimiter) == 0) {
            raw.push_back(text.substr(segmentStart, q - segmentStart));
            q += d;
            segmentStart = q;
            if (limit != 0 && int(raw.size()) == limit) {
                limitReached = true;
                break;
            }
        } else if (isLead(text[q])) {
            if (q == n - 1)
                break;
            q += 2;
        } else {
            q += 1;
        }
    }
    if (!limitReached && segmentStart < n)
        raw.push_back(text.substr(segmentStart));
    std::vector<Bytes> out;
    for (const Bytes &r : raw) {
        if (!r.empty())
            out.push_back(r);
    }
    return out;
}

// Character-wise search from the 0-based `from`: never begins on a trail byte.
inline long findCharacterWise(const Bytes &text, const Bytes &pattern, size_t from)
{
    size_t p = from;
    while (p < text.size()) {
        if (text.size() - p < pattern.size())
            return -1;
        if (text.compare(p, pattern.size(), pattern) == 0)
            return long(p);
        if (isLead(text[p])) {
            if (p == text.size() - 1)
                return -1;
            p += 2;
        } else {
            p += 1;
        }
    }
    return -1;
}

inline Bytes textBetween(const Bytes &text, const Bytes &startMarker, const Bytes &endMarker)
{
    if (startMarker.empty() || endMarker.empty()) // not settled by the rules; the system gives the error text
        return kErrorText;
    const long s = findCharacterWise(text, startMarker, 0);
    if (s < 0)
        return kErrorText;
    const size_t from = size_t(s) + startMarker.size();
    const long e = findCharacterWise(text, endMarker, from);
    if (e < 0)
        return kErrorText;
    return text.substr(from, size_t(e) - from);
}

// Full-width forms to their half-width counterparts; a lone lead byte at the end goes.
inline Bytes halfWidth(const Bytes &text)
{
    Bytes out;
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += char(c);
            i += 1;
            continue;
        }
        if (i + 1 == text.size())
            break;
        const auto t = static_cast<unsigned char>(text[i + 1]);
        if (c == 0xA3 && t >= 0xA1 && t <= 0xFE)
            out += char(t - 0x80);
        else if (c == 0xA1 && t == 0xA1)
            out += ' ';
        else if (c == 0xA1 && t == 0xAB)
            out += '~';
        else if (c == 0xA1 && (t == 0xEE || t == 0xEF))
            out += '*';
        else
            out += text.substr(i, 2);
        i += 2;
    }
    return out;
}

// The number at the start of a text as sign and digits, leading zeros kept.
struct Number {
    bool negative = false;
    Bytes digits;
};

inline Number leadingNumber(const Bytes &text)
{
    const Bytes h = halfWidth(text);
    size_t i = 0;
    while (i < h.size() && (h[i] == ' ' || h[i] == '\t' || h[i] == '\n' || h[i] == '\v' || h[i] == '\f' || h[i] == '\r'))
        ++i;
    Number n;
    if (i < h.size() && (h[i] == '+' || h[i] == '-')) {
        n.negative = h[i] == '-';
        ++i;
    }
    while (i < h.size() && h[i] >= '0' && h[i] <= '9')
        n.digits += h[i++];
    return n;
}

// Wraps modulo 2^32 as the rules say.
inline std::int32_t textToInt(const Bytes &text)
{
    const Number n = leadingNumber(text);
    std::uint64_t value = 0;
    for (char d : n.digits)
        value = (value * 10 + std::uint64_t(d - '0')) % (std::uint64_t(1) << 32);
    if (n.negative)
        value = ((std::uint64_t(1) << 32) - value) % (std::uint64_t(1) << 32);
    return std::int32_t(std::uint32_t(value));
}

// The range rule of the timeout and polling interval boxes on the number the
// text begins with, taken at its full size: "0" below the range, "10000" above
// it, nothing when the text may stay.
inline std::optional<Bytes> clampedBoxText(const Bytes &text)
{
    const Number n = leadingNumber(text);
    Bytes digits = n.digits;
    while (!digits.empty() && digits[0] == '0')
        digits.erase(0, 1);
    if (digits.empty())
        return std::nullopt; // zero
    if (n.negative)
        return Bytes("0");
    if (digits.size() > 5 || (digits.size() == 5 && digits > "10000"))
        return Bytes("10000");
    return std::nullopt;
}

inline const std::array<Bytes, 9> kBaud = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400"};
inline const std::array<Bytes, 3> kParity = {"none", "odd", "even"};

// What a parameter reply leaves in the ten controls. A control that the reply
// does not reach (it has fewer than ten fields) keeps what it showed: nullopt.
struct Controls {
    std::array<std::optional<int>, 8> selected; // item index, -1 for none
    std::optional<Bytes> timeout;
    std::optional<Bytes> interval;
};

inline Controls parseParameterReply(const Bytes &reply)
{
    // The fields, cut at commas that are not the second byte of a character.
    std::vector<Bytes> fields;
    Bytes current;
    for (size_t i = 0; i < reply.size();) {
        if (reply[i] == ',') {
            if (!current.empty())
                fields.push_back(current);
            current.clear();
            i += 1;
        } else if (isLead(reply[i]) && i + 1 < reply.size()) {
            current += reply.substr(i, 2);
            i += 2;
        } else {
            current += reply[i];
            i += 1;
        }
    }
    if (!current.empty())
        fields.push_back(current);

    Controls c;
    for (size_t f = 0; f < 8 && f < fields.size(); ++f) {
        int index = -1;
        if (f % 2 == 0) {
            for (size_t k = 0; k < kBaud.size() && index < 0; ++k)
                index = fields[f].find(kBaud[k]) != Bytes::npos ? int(k) : -1;
        } else {
            for (size_t k = 0; k < kParity.size() && index < 0; ++k)
                index = fields[f].find(kParity[k]) != Bytes::npos ? int(k) : -1;
        }
        c.selected[f] = index;
    }
    if (fields.size() > 8)
        c.timeout = clampedBoxText(fields[8]).value_or(fields[8]);
    if (fields.size() > 9)
        c.interval = clampedBoxText(fields[9]).value_or(fields[9]);
    return c;
}

} // namespace reference
