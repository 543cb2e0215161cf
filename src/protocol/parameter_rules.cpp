/*
 * String functions that keep no state beyond two constant tables. For a reply, parameterFields
 * splits the text, itemTableOf picks the table of a list field and tableIndexIn turns the field's
 * text into an index. setLineOf joins texts for the way back, and clampedBoxText judges one number
 * on its own.
 */
#include "protocol/parameter_rules.h"

#include "protocol/command_lines.h"
#include "text/text_helpers.h"

namespace quorvex {

const std::vector<std::string> kBaudTable = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400"};
const std::vector<std::string> kParityTable = {"none", "odd", "even"};

const std::vector<std::string> *itemTableOf(int field)
{
    // The lower bound matters too: -2 would otherwise pass isBaudField and get the baud table.
    if (field < 0 || field >= kTimeoutField)
        return nullptr;
    return isBaudField(field) ? &kBaudTable : &kParityTable;
}

int tableIndexIn(const std::vector<std::string> &table, const std::string &field)
{
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (findText(field, table[i], 1, false) != -1)
            return int(i);
    }
    return -1;
}

std::vector<std::string> parameterFields(const std::string &reply)
{
    std::vector<std::string> fields;
    splitNonEmpty(reply, ",", 0, fields);
    return fields;
}

std::string setLineOf(const std::vector<std::string> &texts)
{
    std::string line = kCommandPrefix;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // An empty text still gets its comma, so the texts after it keep their places in the line.
        if (i > 0)
            line += ',';
        line += texts[i];
    }
    return line + kLineEnd;
}

std::optional<std::string> clampedBoxText(const std::string &text)
{
    int overflow = 0;
    const int value = textToInt(text, &overflow);
    // A number past the 32-bit range would wrap and could land inside the range
    // (4294967297 reads as 1); it is out of range on its own sign's side.
    if (overflow != 0)
        return std::to_string(overflow < 0 ? kBoxValueMin : kBoxValueMax);
    if (value < kBoxValueMin)
        return std::to_string(kBoxValueMin);
    if (value > kBoxValueMax)
        return std::to_string(kBoxValueMax);
    return std::nullopt;
}

} // namespace quorvex
