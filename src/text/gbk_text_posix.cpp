#include "text/gbk_text.h"

#include "text/utf8.h"

#include <cerrno>
#include <cstddef>
#include <iconv.h>

namespace quorvex {

// glibc's GBK table gives the characters; what it refuses is settled here, as
// code page 936 converts on Windows:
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
