/*
 * Turns JSON text into nlohmann::json values with a hand-written recursive parser, and prints such
 * values back with indentation. A reading runs through one Reader, whose methods share a byte
 * position and call each other for nested values; the first failure stores its message and unwinds
 * the whole chain, leaving the position as the error's offset. Strings with escapes pass through
 * UTF-16 on the way to UTF-8, so that two escaped surrogates can join into one character. Printing
 * keeps no state but the output string and the level, and leaves only numbers, booleans and null
 * to the library.
 */
#include "cli/json_document.h"

#include "text/utf8.h"

#include <charconv>
#include <cstdint>

namespace quorvex::cli {

namespace {

// Objects and arrays count together. Each level is a recursion of the reader, so the limit also
// bounds the stack a document can use; the 1025th open bracket is refused.
constexpr int kNestingLimit = 1024;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Code units of UTF-16 to UTF-8: a surrogate pair is one character, a lone
// surrogate (which a \u escape can leave) becomes "?".
std::string utf8FromUnits(const std::u16string &units)
{
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t u = units[i];
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The second unit is
        // then skipped, or it would be read again as a lone surrogate.
        if (isHighSurrogate(u) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            out += '?';
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

void appendUnits(std::u16string &units, char32_t c)
{
    if (c > 0xFFFF) {
        units += char16_t(0xD800 + ((c - 0x10000) >> 10));
        units += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        units += char16_t(c);
    }
}

// Shifts the digit in from the right, so the caller's four calls turn "0041" into 0x41. After a
// false the value is already shifted and of no use.
bool addHexDigit(char digit, char32_t &value)
{
    value <<= 4;
    if (digit >= '0' && digit <= '9')
        value |= char32_t(digit - '0');
    else if (digit >= 'a' && digit <= 'f')
        value |= char32_t(digit - 'a' + 10);
    else if (digit >= 'A' && digit <= 'F')
        value |= char32_t(digit - 'A' + 10);
    else
        return false;
    return true;
}

// For one reading only: the position and nesting count are not reset. The object, array and string
// methods start just after the opening byte, readNumber on the number's first byte; on success
// each leaves pos_ just after what it read. On false the caller must return without moving pos_,
// since read() reports it as the offset. The text is a view, so its bytes must outlive the reader.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    JsonReading read()
    {
        static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
        // The mark is skipped only when something follows it; pos_ still counts from the start of
        // the text, so error offsets include its three bytes.
        if (text_.size() > kByteOrderMark.size() && text_.starts_with(kByteOrderMark))
            pos_ = kByteOrderMark.size();
        nlohmann::json document;
        const char token = nextToken();
        bool read = false;
        if (token == '[')
            read = readArray(document);
        else if (token == '{')
            read = readObject(document);
        else
            fail("illegal value");
        if (read) {
            skipSpace();
            if (atEnd())
                return {std::move(document), {}, 0};
            fail("garbage at the end of the document");
        }
        return {std::nullopt, error_, pos_};
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    // pos_ can stand one past the end after an unterminated string; without the atEnd() test the
    // unsigned subtraction would wrap to a huge count.
    std::size_t left() const { return atEnd() ? 0 : text_.size() - pos_; }
    char peek() const { return text_[pos_]; }

    // Returns false so that a caller can fail and return in one statement. Only string literals
    // are passed, so keeping the pointer is enough.
    bool fail(const char *error)
    {
        error_ = error;
        return false;
    }

    // White space is the four bytes of the grammar, nothing else. True while bytes remain.
    bool skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++pos_;
        return !atEnd();
    }

    // A structural character or quote, taken; 0 for anything else (which is
    // taken too, so an error names the byte after it) or the end.
    char nextToken()
    {
        if (!skipSpace())
            return 0;
        const char token = text_[pos_++];
        switch (token) {
        case '[': case '{': case ':': case ',': case ']': case '}': case '"':
            return token;
        default:
            return 0;
        }
    }

    bool readObject(nlohmann::json &out)
    {
        out = nlohmann::json::object();
        if (++nesting_ > kNestingLimit)
            return fail("too deeply nested document");
        char token = nextToken();
        while (token == '"') {
            if (!readMember(out))
                return false;
            // After a member comes a comma or the end. A comma must lead to another key: {"a":1,}
            // is refused here, while {"a":1,5} leaves the loop with token 0 and fails as
            // unterminated below.
            token = nextToken();
            if (token != ',')
                break;
            token = nextToken();
            if (token == '}')
                return fail("object is missing after a comma");
        }
        if (token != '}')
            return fail("unterminated object");
        --nesting_;
        return true;
    }

    bool readMember(nlohmann::json &object)
    {
        std::string key;
        if (!readString(key))
            return false;
        if (nextToken() != ':')
            return fail("missing name separator");
        if (!skipSpace())
            return fail("unterminated object");
        nlohmann::json value;
        if (!readValue(value))
            return false;
        object[key] = std::move(value); // a duplicate key: the last value counts
        return true;
    }

    bool readArray(nlohmann::json &out)
    {
        out = nlohmann::json::array();
        if (++nesting_ > kNestingLimit)
            return fail("too deeply nested document");
        if (!skipSpace())
            return fail("unterminated array");
        if (peek() == ']') {
            nextToken();
        } else {
            while (true) {
                // Needed after a comma as well, because readValue takes a byte without checking
                // for the end. The ] of [1,] reaches readValue and is refused there; an array
                // without values is accepted only by the test above.
                if (!skipSpace())
                    return fail("unterminated array");
                nlohmann::json value;
                if (!readValue(value))
                    return false;
                out.push_back(std::move(value));
                const char token = nextToken();
                if (token == ']')
                    break;
                // nextToken has already taken the wrong byte, so skipSpace looks at what follows
                // it. In "[1 2]" the 2 is taken and the bracket remains: a separator is missing,
                // at offset 4. In "[1 2" nothing remains, so the array is unterminated.
                if (token != ',')
                    return fail(skipSpace() ? "missing value separator" : "unterminated array");
            }
        }
        --nesting_;
        return true;
    }

    // A literal's letters after its first; the bytes are taken up to the first that differs.
    bool readLiteral(std::string_view rest, std::size_t needed, nlohmann::json value, nlohmann::json &out)
    {
        // `needed` is one more than the letters in `rest`: a literal stands inside a bracket, so a
        // byte must follow it. "[true" has three bytes left after the t and fails; "[true]" has
        // four.
        if (left() < needed)
            return fail("illegal value");
        for (char c : rest) {
            if (text_[pos_++] != c)
                return fail("illegal value");
        }
        out = std::move(value);
        return true;
    }

    // At a byte that is there (the callers skipped the space before it).
    bool readValue(nlohmann::json &out)
    {
        switch (text_[pos_++]) {
        case 'n':
            return readLiteral("ull", 4, nullptr, out);
        case 't':
            return readLiteral("rue", 4, true, out);
        case 'f':
            return readLiteral("alse", 5, false, out);
        case '"': {
            std::string text;
            if (!readString(text))
                return false;
            out = std::move(text);
            return true;
        }
        case '[':
            return readArray(out);
        case '{':
            return readObject(out);
        case ',': // a value missing after a colon
            return fail("illegal value");
        case ']':
        case '}':
            return fail("object is missing after a comma");
        default:
            // Gives the byte back, since it may be the number's sign, digit or point. A byte that
            // starts no value also goes this way and ends as an illegal number.
            --pos_;
            return readNumber(out);
        }
    }

    bool readNumber(nlohmann::json &out)
    {
        const std::size_t start = pos_;
        bool whole = true; // no exponent, and a fraction of zeros only
        if (!atEnd() && peek() == '-')
            ++pos_;
        // A leading zero stands alone: in "012" the number ends after the 0, and the caller then
        // finds the 1 where a separator should be.
        if (!atEnd() && peek() == '0') {
            ++pos_;
        } else {
            while (!atEnd() && isDigit(peek()))
                ++pos_;
        }
        if (!atEnd() && peek() == '.') {
            ++pos_;
            while (!atEnd() && isDigit(peek())) {
                whole = whole && peek() == '0';
                ++pos_;
            }
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            whole = false;
            ++pos_;
            if (!atEnd() && (peek() == '-' || peek() == '+'))
                ++pos_;
            while (!atEnd() && isDigit(peek()))
                ++pos_;
        }
        // A document ends with a bracket: one that ends inside a number is cut short.
        if (atEnd())
            return fail("invalid termination by number");
        const std::string_view number = text_.substr(start, pos_ - start);
        const char *first = number.data();
        const char *last = first + number.size();
        // Tried first because a double would round large integers: 9007199254740993 keeps its last
        // digit only here. "1.0" stops at the point, and a number beyond 64 bits fails; both go on
        // to the double.
        if (whole) {
            std::int64_t n = 0;
            const auto [end, error] = std::from_chars(first, last, n);
            if (error == std::errc() && end == last) {
                out = n;
                return true;
            }
        }
        double d = 0;
        const auto [end, error] = std::from_chars(first, last, d);
        // No digit at all, a lone exponent sign, or beyond a double's range
        // (including a non-zero number too small for one).
        if (error != std::errc() || end != last)
            return fail("illegal number");
        // The range is tested before the cast, which is undefined for a value that does not fit;
        // 2^63 itself does not, hence the strict upper bound. "1e2" becomes the integer 100, while
        // 1.5 differs from its cast 1 and stays a double.
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && double(std::int64_t(d)) == d)
            out = std::int64_t(d);
        else
            out = d;
        return true;
    }

    // After the opening quote. A text without escapes is taken as its bytes;
    // one with escapes is read again, character by character.
    bool readString(std::string &out)
    {
        const std::size_t start = pos_;
        bool escapes = false;
        while (!atEnd()) {
            if (peek() == '"')
                break;
            if (peek() == '\\') {
                escapes = true;
                break;
            }
            char32_t c = 0;
            const std::size_t length = utf8Sequence(text_.substr(pos_), c);
            if (length == 0)
                return fail("invalid UTF8 string");
            pos_ += length;
        }
        // Steps over the closing quote, or over the backslash that stopped the scan. A string
        // cannot end the document, so a byte must follow; if the text ran out, pos_ is now past
        // the end, which atEnd() covers.
        ++pos_;
        if (atEnd())
            return fail("unterminated string");
        if (!escapes) {
            out = std::string(text_.substr(start, pos_ - 1 - start));
            return true;
        }

        pos_ = start;
        std::u16string units;
        while (!atEnd()) {
            char32_t c = 0;
            if (peek() == '"')
                break;
            if (peek() == '\\') {
                if (!readEscape(c))
                    return fail("invalid escape sequence");
            } else {
                const std::size_t length = utf8Sequence(text_.substr(pos_), c);
                if (length == 0)
                    return fail("invalid UTF8 string");
                pos_ += length;
            }
            // Raw characters go through UTF-16 too, so they keep their order among the escaped
            // ones.
            appendUnits(units, c);
        }
        ++pos_;
        if (atEnd())
            return fail("unterminated string");
        out = utf8FromUnits(units);
        return true;
    }

    // At a backslash. An escape of any other byte stands for that byte.
    bool readEscape(char32_t &c)
    {
        ++pos_;
        if (atEnd())
            return false;
        const auto escaped = static_cast<unsigned char>(text_[pos_++]);
        switch (escaped) {
        case 'b': c = 0x8; break;
        case 'f': c = 0xC; break;
        case 'n': c = 0xA; break;
        case 'r': c = 0xD; break;
        case 't': c = 0x9; break;
        case 'u':
            c = 0;
            if (left() < 4)
                return false;
            for (int i = 0; i < 4; ++i) {
                if (!addHexDigit(peek(), c))
                    return false;
                ++pos_;
            }
            break;
        default:
            c = escaped;
            break;
        }
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int nesting_ = 0;
    const char *error_ = "";
};

// A string as the indented form writes it, in quotes.
void appendQuoted(std::string &out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    while (!text.empty()) {
        const auto b = static_cast<unsigned char>(text[0]);
        char32_t c = 0;
        std::size_t length = utf8Sequence(text, c);
        if (length == 0) {
            // Only one byte is replaced before decoding is tried again, so readable text after a
            // bad byte is kept.
            out += "\xEF\xBF\xBD";
            length = 1;
        } else if (b == '"' || b == '\\') {
            out += '\\';
            out += char(b);
        } else if (b < 0x20) {
            out += '\\';
            switch (b) {
            case '\b': out += 'b'; break;
            case '\f': out += 'f'; break;
            case '\n': out += 'n'; break;
            case '\r': out += 'r'; break;
            case '\t': out += 't'; break;
            default:
                out += "u00";
                out += kHex[b >> 4];
                out += kHex[b & 0xF];
                break;
            }
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    out += '"';
}

void appendIndented(std::string &out, const nlohmann::json &value, int level)
{
    const std::string inner(std::size_t(4 * (level + 1)), ' ');
    if (value.is_object() || value.is_array()) {
        const bool object = value.is_object();
        out += object ? "{\n" : "[\n";
        // Counts down so that the last element gets no comma. With no elements the loop is skipped
        // and the closing bracket lands on its own line.
        std::size_t left = value.size();
        for (auto it = value.begin(); it != value.end(); ++it) {
            out += inner;
            if (object) {
                appendQuoted(out, it.key());
                out += ": ";
            }
            appendIndented(out, it.value(), level + 1);
            out += --left > 0 ? ",\n" : "\n";
        }
        out.append(std::size_t(4 * level), ' ');
        out += object ? '}' : ']';
    } else if (value.is_string()) {
        appendQuoted(out, value.get_ref<const std::string &>());
    } else {
        // Strings do not come here: by default dump() throws on invalid UTF-8, which appendQuoted
        // replaces instead.
        out += value.dump();
    }
}

} // namespace

JsonReading readJsonDocument(std::string_view text) { return Reader(text).read(); }

std::string indentedJson(const nlohmann::json &value)
{
    std::string out;
    appendIndented(out, value, 0);
    out += '\n';
    return out;
}

} // namespace quorvex::cli
