#pragma once
// The ten parameters as quorvex-cli names them on its command line, in its
// parameter files and in its output: com1.baud ... com4.parity, timeout,
// interval. A name's place in kFieldNames is its field index in the parameter
// record (the order of a parameter reply and of the set line).
//
// A value is checked against the protocol's own tables and range before any
// byte goes to a device: a baud rate from the baud table, a parity from the
// parity table, a timeout or interval of decimal digits within 0 to 10000.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvex::cli {

extern const QStringList kFieldNames;

// The field index of `name` (exact, lower case), or -1.
int fieldIndexOf(const QString &name);

// A value as it goes out in the set line, or why it may not.
struct CheckedValue {
    QByteArray value; // the decimal text without leading zeros for a number
    QString error;    // empty when the value is good
};
// Names the field and the allowed values when the value is refused.
CheckedValue checkFieldValue(int field, const QByteArray &value);

// What the allowed values of a field are, in words ("1200 2400 ... 230400").
QString allowedValuesOf(int field);

} // namespace quorvex::cli
