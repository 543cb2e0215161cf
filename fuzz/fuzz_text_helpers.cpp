// The four text helpers and the code page conversions against the plain
// reading of their rules (reference_rules.h).
//
// Input: a flags byte (bit 0 ignore case, bits 1-7 the start position 0..127),
// a limit byte (signed: the segment limit of the split), then up to three
// texts separated by NUL bytes (the system's texts hold none): the text, a
// pattern that also serves as delimiter and start marker, and an end marker.
#include "reference_rules.h"
#include "text/gbk_text.h"
#include "text/text_helpers.h"

#include <cstdio>
#include <cstdlib>

namespace {

reference::Bytes bytes(const QByteArray &a) { return reference::Bytes(a.constData(), size_t(a.size())); }

[[noreturn]] void mismatch(const char *what, const QByteArray &text, const QByteArray &other)
{
    std::fprintf(stderr, "%s differs from the reference for text \"%s\" and \"%s\"\n", what,
                 text.toHex(' ').constData(), other.toHex(' ').constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const bool ignoreCase = (data[0] & 1) != 0;
    const int start = data[0] >> 1;
    const int limit = static_cast<int8_t>(data[1]);
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2)).split('\0');
    const QByteArray text = parts.value(0);
    const QByteArray pattern = parts.value(1);
    const QByteArray endMarker = parts.value(2);

    if (quorvex::findText(text, pattern, start, ignoreCase)
        != reference::findText(bytes(text), bytes(pattern), start, ignoreCase))
        mismatch("findText", text, pattern);

    // The output list is emptied first, whatever it held.
    QList<QByteArray> segments {"left over"};
    const int count = quorvex::splitNonEmpty(text, pattern, limit, segments);
    const std::vector<reference::Bytes> expected = reference::splitNonEmpty(bytes(text), bytes(pattern), limit);
    if (count != int(segments.size()) || segments.size() != qsizetype(expected.size()))
        mismatch("splitNonEmpty's count", text, pattern);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (bytes(segments[i]) != expected[size_t(i)])
            mismatch("splitNonEmpty", text, pattern);
    }

    if (bytes(quorvex::textBetween(text, pattern, endMarker))
        != reference::textBetween(bytes(text), bytes(pattern), bytes(endMarker)))
        mismatch("textBetween", text, pattern + '|' + endMarker);
    // As port discovery reads a number out of a device's name.
    const QByteArray between = quorvex::textBetween(text, "COM", ")");
    if (quorvex::textToInt(between) != reference::textToInt(reference::textBetween(bytes(text), "COM", ")")))
        mismatch("the port number", text, between);

    if (quorvex::textToInt(text) != reference::textToInt(bytes(text)))
        mismatch("textToInt", text, QByteArray());

    // Every conversion ends; ASCII, what the device speaks, passes through unchanged.
    const QString shown = quorvex::fromGbk(text);
    const QByteArray back = quorvex::toGbk(shown);
    bool ascii = true;
    for (char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && back != text)
        mismatch("the GBK round trip of ASCII", text, back);
    return 0;
}
