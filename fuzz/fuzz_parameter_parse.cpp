// The parameter parse: a reply's bytes in, the ten control values out, held
// against the plain reading of the rules (reference_rules.h); and the set line
// built from those values, read back, gives the same values where the line can
// carry them.
//
// The controls stand as values: the eight item indices the lookups pick, and
// the two box texts as the boxes show them once written (the text goes through
// the code page as the window's edit boxes hold it, then the range rule runs on
// what the box reads back), exactly as the window's parse does it.
//
// Input: the reply's bytes; NUL bytes are left out, as a frame never holds one.
#include "protocol/command_lines.h"
#include "text/gbk_text.h"
#include "protocol/parameter_rules.h"
#include "text/text_helpers.h"
#include "reference_rules.h"

#include <QString>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

using namespace quorvex;

struct Controls {
    std::array<std::optional<int>, 8> selected;
    std::optional<QString> timeout; // as the box shows it
    std::optional<QString> interval;
};

// An edit box written by the system: it holds the text, then its range rule
// reads the box's text back and may write "0" or "10000".
QString writtenBox(const QByteArray &field)
{
    const QString shown = fromGbk(field);
    if (const std::optional<QByteArray> clamped = clampedBoxText(toGbk(shown)))
        return fromGbk(*clamped);
    return shown;
}

// The window's parse, on values instead of widgets.
Controls parse(const QByteArray &reply)
{
    const QList<QByteArray> fields = parameterFields(reply);
    Controls c;
    for (int f = 0; f < kParameterCount && f < fields.size(); ++f) {
        if (f == kTimeoutField)
            c.timeout = writtenBox(fields[f]);
        else if (f == kIntervalField)
            c.interval = writtenBox(fields[f]);
        else
            c.selected[size_t(f)] = tableIndexIn(f % 2 == 0 ? kBaudTable : kParityTable, fields[f]);
    }
    return c;
}

QString shown(const std::optional<reference::Bytes> &box)
{
    return box ? fromGbk(QByteArray(box->data(), qsizetype(box->size()))) : QString();
}

[[noreturn]] void mismatch(const char *what, const QByteArray &reply)
{
    std::fprintf(stderr, "%s differs for the reply \"%s\"\n", what, reply.toHex(' ').constData());
    std::abort();
}

bool plainText(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80 || c == u',')
            return false;
    }
    return !text.isEmpty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray reply(reinterpret_cast<const char *>(data), qsizetype(size));
    reply.replace('\0', QByteArray());

    const Controls got = parse(reply);
    const reference::Controls want = reference::parseParameterReply(reference::Bytes(reply.constData(), size_t(reply.size())));
    for (size_t f = 0; f < 8; ++f) {
        if (got.selected[f] != want.selected[f])
            mismatch(f % 2 == 0 ? "a baud selection" : "a parity selection", reply);
        if (got.selected[f] && (*got.selected[f] < -1 || *got.selected[f] >= (f % 2 == 0 ? 9 : 3)))
            mismatch("an item index out of its list", reply);
    }
    if (got.timeout.has_value() != want.timeout.has_value() || got.timeout.value_or(QString()) != shown(want.timeout))
        mismatch("the timeout box", reply);
    if (got.interval.has_value() != want.interval.has_value()
        || got.interval.value_or(QString()) != shown(want.interval))
        mismatch("the polling interval box", reply);

    // The set line carries what the controls show; read back, it selects the
    // same items and fills the boxes with the same texts, with the line end.
    // That holds when every field is there and the box texts are plain ASCII
    // without commas (a comma would cut the field, a high byte could swallow it).
    QList<QByteArray> texts;
    bool complete = got.timeout && got.interval && plainText(*got.timeout) && plainText(*got.interval);
    for (size_t f = 0; f < 8; ++f) {
        const int index = got.selected[f].value_or(-1);
        complete = complete && index >= 0;
        texts << (index < 0 ? QByteArray() : (f % 2 == 0 ? kBaudTable : kParityTable)[index]);
    }
    texts << toGbk(got.timeout.value_or(QString())) << toGbk(got.interval.value_or(QString()));
    const QByteArray line = setLineOf(texts);
    if (!line.startsWith(kCommandPrefix) || !line.endsWith(kLineEnd))
        mismatch("the set line's frame", reply);
    if (complete) {
        const Controls again = parse(line);
        if (again.selected != got.selected || again.timeout != got.timeout
            || again.interval != *got.interval + QStringLiteral("\r\n"))
            mismatch("the set line read back", reply);
    }
    return 0;
}
