// The parameter parse: a reply's bytes in, the ten fields out, held against the
// plain reading of the rules (reference_rules.h); and the set line built from
// those fields, read back, gives the same fields where the line can carry them.
//
// The parse is the system's own (parseParameterReply on the in-memory form,
// which applies the range rule on every write as the window's boxes do); the
// two box texts are bytes, kept exactly as they came.
//
// Input: the reply's bytes; NUL bytes are left out, as a frame never holds one.
#include "protocol/command_lines.h"
#include "protocol/memory_parameter_form.h"
#include "protocol/parameter_record.h"
#include "protocol/parameter_rules.h"
#include "reference_rules.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace quorvex;

struct Controls {
    std::array<std::optional<int>, 8> selected;
    std::optional<std::string> timeout;
    std::optional<std::string> interval;
};

Controls parse(const std::string &reply)
{
    MemoryParameterForm form;
    // Written fields are told apart by the form's own write events.
    std::array<bool, 8> selectedWritten {};
    bool timeoutWritten = false, intervalWritten = false;
    form.onTextWritten = [&](int field) {
        (field == kTimeoutField ? timeoutWritten : intervalWritten) = true;
    };
    const std::vector<std::string> fields = parameterFields(reply);
    for (int f = 0; f < 8 && size_t(f) < fields.size(); ++f)
        selectedWritten[size_t(f)] = true;
    parseParameterReply(form, reply);
    Controls c;
    for (int f = 0; f < 8; ++f) {
        if (selectedWritten[size_t(f)])
            c.selected[size_t(f)] = form.selectedIndex(f);
    }
    if (timeoutWritten)
        c.timeout = form.text(kTimeoutField);
    if (intervalWritten)
        c.interval = form.text(kIntervalField);
    return c;
}

[[noreturn]] void mismatch(const char *what, const std::string &reply)
{
    std::fprintf(stderr, "%s differs for the reply \"", what);
    for (size_t i = 0; i < reply.size(); ++i)
        std::fprintf(stderr, i == 0 ? "%02x" : " %02x", static_cast<unsigned char>(reply[i]));
    std::fprintf(stderr, "\"\n");
    std::abort();
}

// A text that the set line carries back unchanged: ASCII without commas (a
// comma would cut the field, a high byte could swallow the comma after it).
bool plainText(const std::string &text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == ',')
            return false;
    }
    return !text.empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string reply(reinterpret_cast<const char *>(data), size);
    reply.erase(std::remove(reply.begin(), reply.end(), '\0'), reply.end());

    const Controls got = parse(reply);
    const reference::Controls want = reference::parseParameterReply(reply);
    for (size_t f = 0; f < 8; ++f) {
        if (got.selected[f] != want.selected[f])
            mismatch(f % 2 == 0 ? "a baud selection" : "a parity selection", reply);
        if (got.selected[f] && (*got.selected[f] < -1 || *got.selected[f] >= (f % 2 == 0 ? 9 : 3)))
            mismatch("an item index out of its list", reply);
    }
    if (got.timeout != want.timeout)
        mismatch("the timeout box", reply);
    if (got.interval != want.interval)
        mismatch("the polling interval box", reply);

    // The set line carries what the controls show; read back, it selects the
    // same items and fills the boxes with the same texts, with the line end.
    // That holds when every field is there and the box texts are plain ASCII
    // without commas (a comma would cut the field, a high byte could swallow it).
    std::vector<std::string> texts;
    bool complete = got.timeout && got.interval && plainText(*got.timeout) && plainText(*got.interval);
    for (size_t f = 0; f < 8; ++f) {
        const int index = got.selected[f].value_or(-1);
        complete = complete && index >= 0;
        texts.push_back(index < 0 ? std::string() : (f % 2 == 0 ? kBaudTable : kParityTable)[size_t(index)]);
    }
    texts.push_back(got.timeout.value_or(std::string()));
    texts.push_back(got.interval.value_or(std::string()));
    const std::string line = setLineOf(texts);
    if (!line.starts_with(kCommandPrefix) || !line.ends_with(kLineEnd))
        mismatch("the set line's frame", reply);
    if (complete) {
        const Controls again = parse(line);
        if (again.selected != got.selected || again.timeout != got.timeout
            || again.interval != *got.interval + kLineEnd)
            mismatch("the set line read back", reply);
    }
    return 0;
}
