#pragma once
// The text rules of the ten device parameters, free of widgets: the baud and
// parity tables and how a reply field picks an entry, the set line's shape,
// and the range rule of the timeout and polling interval.
//
// Field order, in a parameter reply and in the set line: COM1 baud, COM1 parity,
// COM2 baud, COM2 parity, COM3 baud, COM3 parity, COM4 baud, COM4 parity,
// timeout, polling interval.

#include <optional>
#include <string>
#include <vector>

namespace quorvex {

constexpr int kParameterCount = 10;
constexpr int kTimeoutField = 8;
constexpr int kIntervalField = 9;
// A list field (0..7) by its place: the COM port (1..4) it belongs to, and
// whether it is that port's baud list (else its parity list).
constexpr int comPortOfField(int field) { return field / 2 + 1; }
constexpr bool isBaudField(int field) { return field % 2 == 0; }
constexpr int kBoxValueMin = 0;
constexpr int kBoxValueMax = 10000;

extern const std::vector<std::string> kBaudTable;   // "1200" ... "230400", searched in this order
extern const std::vector<std::string> kParityTable; // "none", "odd", "even"

// The table whose texts field `field` takes: the baud table for fields 0, 2, 4
// and 6, the parity table for 1, 3, 5 and 7; none for the two free texts
// (timeout and polling interval) or a field outside the record.
const std::vector<std::string> *itemTableOf(int field);

// The index of the first table entry that occurs anywhere in `field`
// (case-sensitive), or -1. Occurrence, not equality: "12000" picks "1200".
int tableIndexIn(const std::vector<std::string> &table, const std::string &field);

// The fields of a parameter reply: its parts between commas, empty parts dropped.
std::vector<std::string> parameterFields(const std::string &reply);

// The set line: the prefix, the ten texts joined by commas, CR LF.
std::string setLineOf(const std::vector<std::string> &texts);

// The text a box must take for its number to lie within 0..10000 ("0" or
// "10000"), or nothing when the text may stay as it is.
std::optional<std::string> clampedBoxText(const std::string &text);

} // namespace quorvex
