#pragma once
// quorvex-cli report: what one or more provisioning records (--log files)
// say, for a quality engineer. The summary counts the units per port and per
// hour (UTC), each status, and the values written; --csv gives one row a
// unit, UTF-8 with a byte-order mark and CR LF line ends, so a spreadsheet
// opens it as it is. A line that is no record line (half a line after a
// power cut, a text in between) is counted and named, never fatal.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quorvex::cli {

struct RecordFile {
    std::string name;  // as given, for the messages
    std::string bytes; // the whole file
};

struct RecordLines {
    std::vector<nlohmann::json> units;  // the record lines, in order: one a unit
    std::vector<std::string> unreadable; // "units.jsonl:17: not a record line"
};

// Every line of every file, in the order given.
RecordLines readRecordLines(const std::vector<RecordFile> &files);

// The summary, as text for a terminal (control characters escaped).
std::string recordSummary(const RecordLines &lines, std::size_t fileCount);

// One header row, then one row a unit.
std::string recordCsv(const RecordLines &lines);

// The file's bytes: false with `error` set (naming the file).
bool readRecordFile(const std::string &name, std::string &bytes, std::string &error);

} // namespace quorvex::cli
