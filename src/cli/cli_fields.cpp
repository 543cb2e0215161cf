#include "cli/cli_fields.h"

#include "protocol/parameter_rules.h"

namespace quorvex::cli {

const QStringList kFieldNames = {
    QStringLiteral("com1.baud"), QStringLiteral("com1.parity"), QStringLiteral("com2.baud"),
    QStringLiteral("com2.parity"), QStringLiteral("com3.baud"), QStringLiteral("com3.parity"),
    QStringLiteral("com4.baud"), QStringLiteral("com4.parity"), QStringLiteral("timeout"),
    QStringLiteral("interval"),
};

int fieldIndexOf(const QString &name) { return int(kFieldNames.indexOf(name)); }

namespace {

QString joined(const QList<QByteArray> &table)
{
    QStringList texts;
    for (const QByteArray &entry : table)
        texts << QString::fromLatin1(entry);
    return texts.join(QLatin1Char(' '));
}

bool allDigits(const QByteArray &value)
{
    if (value.isEmpty())
        return false;
    for (char c : value) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

QString allowedValuesOf(int field)
{
    if (const QList<QByteArray> *table = itemTableOf(field))
        return joined(*table);
    return QStringLiteral("decimal digits, %1 to %2").arg(kBoxValueMin).arg(kBoxValueMax);
}

CheckedValue checkFieldValue(int field, const QByteArray &value)
{
    const QString name = kFieldNames.value(field);
    const QString shown = QString::fromUtf8(value);
    if (const QList<QByteArray> *table = itemTableOf(field)) {
        // The device takes exactly a table's text; a field that merely holds one
        // ("12000" holds "1200") would read back as something else.
        if (table->contains(value))
            return {value, {}};
        return {{}, QStringLiteral("%1: \"%2\" is not allowed; allowed values: %3").arg(name, shown, allowedValuesOf(field))};
    }
    // Digits only, so the range rule reads exactly the number given (it would
    // also read "12abc" or " 12" as 12 and let them stand).
    if (!allDigits(value) || clampedBoxText(value).has_value())
        return {{}, QStringLiteral("%1: \"%2\" is not allowed; allowed values: %3").arg(name, shown, allowedValuesOf(field))};
    return {QByteArray::number(value.toInt()), {}};
}

} // namespace quorvex::cli
