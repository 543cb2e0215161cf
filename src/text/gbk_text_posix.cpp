#include "text/gbk_text.h"

#include <cerrno>
#include <cstddef>
#include <iconv.h>

namespace quorvex {

// glibc's GBK table gives the characters; what it refuses is settled here, the
// way the system has always converted (code page 936 as Windows defines it):
//  - decoding: a lead byte whose next byte cannot trail it, or that ends the
//    text, becomes U+FFFD on its own and the next byte is read afresh (so the
//    comma, CR or digit after it stays); a lead byte with a trail byte that
//    glibc's table does not hold is one character for the pair, its
//    private-use character (kPrivateAreas, kPrivateRuns); 0xFF reads as U+F8F5;
//  - encoding: a character GBK cannot hold becomes '?', as does each byte
//    that belongs to no UTF-8 character; the private-use characters go back
//    to their pairs and U+F8F5 to 0xFF; characters that are invisible by
//    definition (default-ignorable: soft hyphen, zero-width and direction
//    marks, variation selectors, tags) are left out.

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD"; // U+FFFD
constexpr char32_t kFillerOfByteFF = 0xF8F5;

bool isTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }
bool isPrivateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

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

// The UTF-8 sequence at the start of `s`: its length and code point, or length 0
// when the first byte begins none (a stray continuation byte, a sequence cut
// short, an overlong form, a surrogate, a value past U+10FFFF).
std::size_t utf8Sequence(std::string_view s, char32_t &code)
{
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        code = b0;
        return 1;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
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

// One iconv descriptor. A descriptor carries state while it converts, so each
// thread has its own (converters() below) and nothing is shared.
class Converter {
public:
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (usable())
            iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Appends the conversion of `in` to `out` up to the first byte the table
    // refuses (or that ends the text unfinished); returns the bytes consumed.
    std::size_t convert(std::string_view in, std::string &out)
    {
        if (!usable() || in.empty())
            return 0;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char *inPtr = const_cast<char *>(in.data()); // iconv does not write through it
        std::size_t inLeft = in.size();
        char buffer[512];
        for (;;) {
            char *outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            const int error = errno;
            out.append(buffer, sizeof buffer - outLeft);
            if (result != std::size_t(-1) || error != E2BIG)
                break;
        }
        return in.size() - inLeft;
    }

private:
    bool usable() const { return cd_ != iconv_t(-1); }

    iconv_t cd_;
};

struct Converters {
    Converter toUtf8 {"UTF-8", "GBK"};
    Converter toGbk {"GBK", "UTF-8"};
};

Converters &converters()
{
    thread_local Converters perThread;
    return perThread;
}

// The byte pairs that GBK leaves to private use, which glibc's table does not
// hold: U+E000 to U+E864, as code page 936 places them. The three user-defined
// areas, row by row, then the unassigned pairs among the standard rows; pairs
// count in GBK order, where no trail byte is 0x7F.
struct PrivateArea {
    unsigned char firstLead, lastLead, firstTrail, lastTrail;
    char32_t firstCode;
};
constexpr PrivateArea kPrivateAreas[] = {
    {0xAA, 0xAF, 0xA1, 0xFE, 0xE000},
    {0xF8, 0xFE, 0xA1, 0xFE, 0xE234},
    {0xA1, 0xA7, 0x40, 0xA0, 0xE4C6},
};
struct PrivateRun {
    unsigned short firstPair;
    char32_t firstCode;
    int count;
};
constexpr PrivateRun kPrivateRuns[] = {
    {0xA2AB, 0xE766, 6},  {0xA2E3, 0xE76C, 2},  {0xA2EF, 0xE76E, 2},  {0xA2FD, 0xE770, 2},  {0xA4F4, 0xE772, 11},
    {0xA5F7, 0xE77D, 8},  {0xA6B9, 0xE785, 8},  {0xA6D9, 0xE78D, 7},  {0xA6EC, 0xE794, 2},  {0xA6F3, 0xE796, 1},
    {0xA6F6, 0xE797, 9},  {0xA7C2, 0xE7A0, 15}, {0xA7F2, 0xE7AF, 13}, {0xA896, 0xE7BC, 11}, {0xA8BC, 0xE7C7, 1},
    {0xA8BF, 0xE7C8, 1},  {0xA8C1, 0xE7C9, 4},  {0xA8EA, 0xE7CD, 21}, {0xA958, 0xE7E2, 1},  {0xA95B, 0xE7E3, 1},
    {0xA95D, 0xE7E4, 3},  {0xA989, 0xE7E7, 13}, {0xA997, 0xE7F4, 13}, {0xA9F0, 0xE801, 15}, {0xD7FA, 0xE810, 5},
    {0xFE50, 0xE815, 80},
};

// A trail byte's place among the trail bytes from `first` on, 0x7F left out.
int trailIndex(unsigned char trail, unsigned char first) { return trail - first - (first < 0x7F && trail > 0x7F ? 1 : 0); }
unsigned char trailAt(int index, unsigned char first)
{
    const int trail = first + index;
    return static_cast<unsigned char>(first < 0x7F && trail >= 0x7F ? trail + 1 : trail);
}

// The private-use character of a pair that glibc's table refuses, or 0.
char32_t privateUseOfPair(unsigned char lead, unsigned char trail)
{
    for (const PrivateArea &a : kPrivateAreas) {
        if (lead >= a.firstLead && lead <= a.lastLead && trail >= a.firstTrail && trail <= a.lastTrail) {
            const int perRow = trailIndex(a.lastTrail, a.firstTrail) + 1;
            return a.firstCode + char32_t((lead - a.firstLead) * perRow + trailIndex(trail, a.firstTrail));
        }
    }
    for (const PrivateRun &r : kPrivateRuns) {
        const auto runLead = static_cast<unsigned char>(r.firstPair >> 8);
        const auto runTrail = static_cast<unsigned char>(r.firstPair & 0xFF);
        const int index = trailIndex(trail, runTrail);
        if (lead == runLead && trail >= runTrail && index < r.count)
            return r.firstCode + char32_t(index);
    }
    return 0;
}

// The pair of a private-use character, appended to `out`; false when it has none.
bool appendPairOfPrivateUse(char32_t code, std::string &out)
{
    for (const PrivateArea &a : kPrivateAreas) {
        const int perRow = trailIndex(a.lastTrail, a.firstTrail) + 1;
        const int rows = a.lastLead - a.firstLead + 1;
        if (code >= a.firstCode && code < a.firstCode + char32_t(rows * perRow)) {
            const int offset = int(code - a.firstCode);
            out += char(a.firstLead + offset / perRow);
            out += char(trailAt(offset % perRow, a.firstTrail));
            return true;
        }
    }
    for (const PrivateRun &r : kPrivateRuns) {
        if (code >= r.firstCode && code < r.firstCode + char32_t(r.count)) {
            out += char(r.firstPair >> 8);
            out += char(trailAt(int(code - r.firstCode), static_cast<unsigned char>(r.firstPair & 0xFF)));
            return true;
        }
    }
    return false;
}

} // namespace

std::string utf8FromGbk(std::string_view gbk)
{
    Converters &c = converters();
    std::string out;
    out.reserve(gbk.size() + gbk.size() / 2);
    std::size_t i = 0;
    while (i < gbk.size()) {
        i += c.toUtf8.convert(gbk.substr(i), out);
        if (i >= gbk.size())
            break;
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) { // only when the table could not be opened
            out += char(b);
            i += 1;
        } else if (b == 0x80) {
            appendUtf8(out, 0x20AC);
            i += 1;
        } else if (b == 0xFF) {
            appendUtf8(out, kFillerOfByteFF);
            i += 1;
        } else if (i + 1 < gbk.size() && isTrailByte(static_cast<unsigned char>(gbk[i + 1]))) {
            const char32_t privateUse = privateUseOfPair(b, static_cast<unsigned char>(gbk[i + 1]));
            if (privateUse != 0)
                appendUtf8(out, privateUse);
            else
                out += kReplacementUtf8;
            i += 2;
        } else {
            out += kReplacementUtf8;
            i += 1;
        }
    }
    return out;
}

std::string gbkFromUtf8(std::string_view utf8)
{
    Converters &c = converters();
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        i += c.toGbk.convert(utf8.substr(i), out);
        if (i >= utf8.size())
            break;
        char32_t code = 0;
        const std::size_t length = utf8Sequence(utf8.substr(i), code);
        if (length == 0) {
            out += '?';
            i += 1;
            continue;
        }
        if (code < 0x80) { // only when the table could not be opened
            out += char(code);
        } else if (isDefaultIgnorable(code)) {
            // left out
        } else if (code == kFillerOfByteFF) {
            out += '\xFF';
        } else if (code == 0x20AC) {
            out += '\x80';
        } else if (isPrivateUse(code) && appendPairOfPrivateUse(code, out)) {
            // a user-defined character back to its pair
        } else {
            out += '?';
        }
        i += length;
    }
    return out;
}

bool isValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t code = 0;
        const std::size_t length = utf8Sequence(bytes.substr(i), code);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

bool isValidGbk(std::string_view bytes)
{
    // Valid when every byte belongs to a character the decoding gives without
    // falling back on U+FFFD.
    Converter &toUtf8 = converters().toUtf8;
    std::string ignored;
    std::size_t i = 0;
    while (i < bytes.size()) {
        i += toUtf8.convert(bytes.substr(i), ignored);
        ignored.clear();
        if (i >= bytes.size())
            break;
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x81 || b == 0xFF) {
            i += 1;
        } else if (i + 1 < bytes.size() && isTrailByte(static_cast<unsigned char>(bytes[i + 1]))
                   && privateUseOfPair(b, static_cast<unsigned char>(bytes[i + 1])) != 0) {
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace quorvex
