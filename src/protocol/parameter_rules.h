#pragma once
// The text rules of the ten device parameters, free of widgets: the baud and
// parity tables and how a reply field picks an entry, the set line's shape,
// and the range rule of the timeout and polling interval.
//
// Field order, in a parameter reply and in the set line: COM1 baud, COM1 parity,
// COM2 baud, COM2 parity, COM3 baud, COM3 parity, COM4 baud, COM4 parity,
// timeout, polling interval.

#include <QByteArray>
#include <QList>

#include <optional>

namespace quorvex {

constexpr int kParameterCount = 10;
constexpr int kTimeoutField = 8;
constexpr int kIntervalField = 9;
constexpr int kBoxValueMin = 0;
constexpr int kBoxValueMax = 10000;

extern const QList<QByteArray> kBaudTable;   // "1200" ... "230400", searched in this order
extern const QList<QByteArray> kParityTable; // "none", "odd", "even"

// The table whose texts field `field` takes: the baud table for fields 0, 2, 4
// and 6, the parity table for 1, 3, 5 and 7; none for the two free texts
// (timeout and polling interval) or a field outside the record.
const QList<QByteArray> *itemTableOf(int field);

// The index of the first table entry that occurs anywhere in `field`
// (case-sensitive), or -1. Occurrence, not equality: "12000" picks "1200".
int tableIndexIn(const QList<QByteArray> &table, const QByteArray &field);

// The fields of a parameter reply: its parts between commas, empty parts dropped.
QList<QByteArray> parameterFields(const QByteArray &reply);

// The set line: the prefix, the ten texts joined by commas, CR LF.
QByteArray setLineOf(const QList<QByteArray> &texts);

// The text a box must take for its number to lie within 0..10000 ("0" or
// "10000"), or nothing when the text may stay as it is.
std::optional<QByteArray> clampedBoxText(const QByteArray &text);

} // namespace quorvex
