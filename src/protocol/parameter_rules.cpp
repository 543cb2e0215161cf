#include "protocol/parameter_rules.h"

#include "protocol/command_lines.h"
#include "text/text_helpers.h"

namespace quorvex {

const QList<QByteArray> kBaudTable = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400"};
const QList<QByteArray> kParityTable = {"none", "odd", "even"};

const QList<QByteArray> *itemTableOf(int field)
{
    if (field < 0 || field >= kTimeoutField)
        return nullptr;
    return field % 2 == 0 ? &kBaudTable : &kParityTable;
}

int tableIndexIn(const QList<QByteArray> &table, const QByteArray &field)
{
    for (qsizetype i = 0; i < table.size(); ++i) {
        if (findText(field, table[i], 1, false) != -1)
            return int(i);
    }
    return -1;
}

QList<QByteArray> parameterFields(const QByteArray &reply)
{
    QList<QByteArray> fields;
    splitNonEmpty(reply, QByteArrayLiteral(","), 0, fields);
    return fields;
}

QByteArray setLineOf(const QList<QByteArray> &texts)
{
    QByteArray line = kCommandPrefix;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            line += ',';
        line += texts[i];
    }
    return line + kLineEnd;
}

std::optional<QByteArray> clampedBoxText(const QByteArray &text)
{
    int overflow = 0;
    const int value = textToInt(text, &overflow);
    // A number past the 32-bit range would wrap and could land inside the range
    // (4294967297 reads as 1); it is out of range on its own sign's side.
    if (overflow != 0)
        return QByteArray::number(overflow < 0 ? kBoxValueMin : kBoxValueMax);
    if (value < kBoxValueMin)
        return QByteArray::number(kBoxValueMin);
    if (value > kBoxValueMax)
        return QByteArray::number(kBoxValueMax);
    return std::nullopt;
}

} // namespace quorvex
