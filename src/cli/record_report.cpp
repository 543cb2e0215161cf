/*
 * Reads provisioning records back and reports on them, as a text summary or as a CSV table.
 * readRecordFile loads the bytes of a file, readRecordLines splits them into parsed units and
 * complaints about lines it could not take, and recordSummary and recordCsv each work from that
 * parsed form alone. Both reports take a unit's status from statusOf, so records without a
 * "status" key are counted and listed beside newer ones. Ports, statuses and values go through
 * escapedControls in the summary, and CSV cells through csvCell.
 */
#include "cli/record_report.h"

#include "cli_engine/cli_fields.h"
#include "cli_engine/port_result.h"
#include "cli_engine/unit_status.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace quorvex::cli {

namespace {

// Skipped at the start of a record, and written at the start of the CSV, where spreadsheet
// programs take it as the sign of UTF-8.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string textOf(const nlohmann::json &value)
{
    // A string is given bare, without its JSON quotes; numbers and booleans below come out as JSON
    // writes them, 500 as "500".
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return {};
    // By default dump throws on invalid UTF-8; the replace handler puts in a substitute character
    // instead.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A missing key and a null both read as empty text, so callers need not tell them apart.
std::string member(const nlohmann::json &object, const char *key)
{
    const auto found = object.find(key);
    return found == object.end() ? std::string() : textOf(*found);
}

// The status of a line: its "status", or in a record written before there was
// one, what its "error" said (null: done).
std::string statusOf(const nlohmann::json &line)
{
    // A "status" that is not a string is passed over, and the line is judged by its "error".
    if (const auto status = line.find("status"); status != line.end() && status->is_string())
        return status->get<std::string>();
    const auto error = line.find("error");
    return error == line.end() || error->is_null() ? std::string(tokenOf(UnitStatus::Done)) : textOf(*error);
}

// Whether the unit's values were written: "written", or in an older record
// a write that ended done or with a read-back that differs.
bool wasWritten(const nlohmann::json &line)
{
    if (const auto written = line.find("written"); written != line.end() && written->is_boolean())
        return written->get<bool>();
    // A non-empty "requested" is what marks an older line as a write; a read that ended done must
    // not count.
    const auto requested = line.find("requested");
    const std::string status = statusOf(line);
    return requested != line.end() && requested->is_object() && !requested->empty()
        && (status == "done" || status == "verify-failed");
}

// "com2.baud=19200 timeout=500", in field order.
std::string valuesText(const nlohmann::json &values)
{
    if (!values.is_object())
        return {};
    std::string out;
    // Going by kFieldNames rather than the object's own order gives equal settings equal text,
    // which recordSummary needs to group units by it. Keys that are not field names are left out.
    for (const std::string &name : kFieldNames) {
        if (const auto value = values.find(name); value != values.end())
            out += std::string(out.empty() ? "" : " ") + name + "=" + textOf(*value);
    }
    return out;
}

// Escaping comes before padding, because an escaped text can be wider than the raw one and the
// columns must fit what is printed.
std::string padded(const std::string &text, std::size_t columns) { return leftJustified(escapedControls(text), columns); }

std::string countText(std::size_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A cell as a spreadsheet takes it: quoted when it holds a separator, a quote
// or a line end; a text that would start a formula (= + - @, a tab, a CR) is
// kept a text by a leading apostrophe, so a device's text cannot run as one.
std::string csvCell(const std::string &text)
{
    // The apostrophe goes in before the quoting, so it ends up inside the quotes: =1,2 becomes
    // "'=1,2". A negative number gets one too.
    std::string cell = text;
    if (!cell.empty() && std::strchr("=+-@\t\r", cell.front()))
        cell.insert(cell.begin(), '\'');
    if (cell.find_first_of(",\"\r\n") == std::string::npos)
        return cell;
    std::string quoted = "\"";
    // A quote inside the cell is doubled: a"b becomes "a""b".
    for (const char c : cell) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + '"';
}

} // namespace

bool readRecordFile(const std::string &name, std::string &bytes, std::string &error)
{
    // Going through u8string makes the name UTF-8 on every platform; a plain string would be read
    // in the system's code page on Windows.
    const std::filesystem::path path(std::u8string(name.begin(), name.end()));
    std::error_code failed;
    // Checked first because on Linux a folder can be opened for reading and fails only later. A
    // path that does not exist gives false here and gets its error from the open below.
    if (std::filesystem::is_directory(path, failed)) {
        error = name + ": a folder, not a record";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = name + ": " + std::strerror(errno);
        return false;
    }
    // An empty file sets the fail bit on `all`, not on `in`, so it passes as a record with no
    // lines.
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) {
        error = name + ": the file could not be read";
        return false;
    }
    // `bytes` is assigned only here, so a failed call leaves the caller's text as it was.
    bytes = std::move(all).str();
    return true;
}

RecordLines readRecordLines(const std::vector<RecordFile> &files)
{
    RecordLines out;
    for (const RecordFile &file : files) {
        std::string_view rest = file.bytes;
        if (rest.starts_with(kByteOrderMark))
            rest.remove_prefix(kByteOrderMark.size());
        // Blank and unreadable lines advance the number too, so a complaint names the line an
        // editor would show. A line end at the very end of the file starts no further line.
        for (std::size_t number = 1; !rest.empty(); ++number) {
            // Without a line end, `end` is npos: the line is all that remains, and `rest` becomes
            // empty, which ends the loop.
            const std::size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.find_first_not_of(" \t") == std::string_view::npos)
                continue;
            // With exceptions turned off, bad JSON comes back as a discarded value, so one broken
            // line does not stop the others from being read.
            nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
            if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("port")) {
                out.unreadable.push_back(file.name + ":" + std::to_string(number) + ": not a record line"
                                         + (end == std::string_view::npos ? " (cut at the file's end)" : ""));
                continue;
            }
            out.units.push_back(std::move(parsed));
        }
    }
    return out;
}

// One pass tallies the units into sorted maps, and the sections are then printed from those. The
// time span is found first, by itself.
std::string recordSummary(const RecordLines &lines, std::size_t fileCount)
{
    std::string out = countText(lines.units.size(), "unit", "units") + " in " + countText(fileCount, "record", "records");
    std::string first, last;
    for (const nlohmann::json &line : lines.units) {
        const std::string time = member(line, "time");
        if (time.empty())
            continue;
        // Times in the record's fixed UTC form sort as text in time order, so the files may come
        // in any sequence. The empty start needs a test for `first`, as it would win each min; for
        // `last` it loses to any time.
        first = first.empty() ? time : std::min(first, time);
        last = std::max(last, time);
    }
    if (!first.empty())
        out += ", " + first + " to " + last;
    out += "\n";
    if (!lines.unreadable.empty())
        out += countText(lines.unreadable.size(), "line", "lines") + " not read (see standard error)\n";

    // Each status with its count, in the table's order; a token the table does not hold after them.
    std::map<std::string, std::size_t> statuses;
    std::map<std::string, std::map<std::string, std::size_t>> ports; // port: status: count
    std::map<std::string, std::size_t> portUnits, hours, written;
    for (const nlohmann::json &line : lines.units) {
        const std::string status = statusOf(line);
        const std::string port = member(line, "port");
        ++statuses[status];
        ++ports[port][status];
        ++portUnits[port];
        // Thirteen characters are the date, the T and the two hour digits; a shorter or missing
        // time is counted under "(no time)".
        const std::string time = member(line, "time");
        // "2026-12-21T06:43:44.123Z": its hour, "2026-12-21 06:00".
        ++hours[time.size() >= 13 ? time.substr(0, 10) + " " + time.substr(11, 2) + ":00" : std::string("(no time)")];
        // The text of the values is the key, so units given the same settings share one count.
        if (wasWritten(line))
            ++written[valuesText(line.value("requested", nlohmann::json::object()))];
    }
    std::vector<std::string> order;
    for (const UnitStatusInfo &info : unitStatuses())
        order.push_back(info.token);
    // The map hands these out sorted, so unknown tokens follow the known ones alphabetically.
    for (const auto &[status, count] : statuses) {
        if (std::find(order.begin(), order.end(), status) == order.end())
            order.push_back(status);
    }
    const auto known = [](const std::string &token) {
        UnitStatus status;
        return statusOfToken(token, status);
    };
    // One width serves both the status and the port section. Statuses that no unit has are not
    // printed and so do not widen it.
    std::size_t width = 0;
    for (const auto &[port, count] : portUnits)
        width = std::max(width, columnsOf(escapedControls(port)));
    for (const std::string &status : order)
        width = std::max(width, statuses.count(status) ? columnsOf(escapedControls(status)) : 0);

    out += "\nstatuses:\n";
    for (const std::string &status : order) {
        if (const auto found = statuses.find(status); found != statuses.end())
            out += "  " + padded(status, width) + "  " + std::to_string(found->second)
                 + (known(status) ? "" : "  (not a status this program knows)") + "\n";
    }
    out += "\nunits per port:\n";
    for (const auto &[port, count] : portUnits) {
        std::string parts;
        // ports and portUnits were filled in the same loop and hold the same ports, so the lookup
        // adds no entry. A port's line reads like "COM3  3: 2 done, 1 verify-failed".
        for (const std::string &status : order) {
            if (const auto found = ports[port].find(status); found != ports[port].end())
                parts += std::string(parts.empty() ? "" : ", ") + std::to_string(found->second) + " "
                       + escapedControls(status);
        }
        out += "  " + padded(port, width) + "  " + std::to_string(count) + ": " + parts + "\n";
    }
    out += "\nunits per hour (UTC):\n";
    // Map order is time order here, with "(no time)" ahead of the dates.
    for (const auto &[hour, count] : hours)
        out += "  " + hour + "  " + std::to_string(count) + "\n";
    out += "\nvalues written:\n";
    if (written.empty())
        out += "  none\n";
    for (const auto &[values, count] : written)
        out += "  " + countText(count, "unit", "units") + ": " + escapedControls(values.empty() ? "(no values named)" : values) + "\n";
    return out;
}

std::string recordCsv(const RecordLines &lines)
{
    // These names and the cells built for each unit below are matched by position alone: a column
    // added, moved or dropped here needs the same change there.
    std::vector<std::string> header = {"time", "station", "port", "unit", "status", "exit", "seconds", "written",
                                       "verified", "try", "path", "adapter usb", "adapter serial", "adapter location",
                                       "version", "program version", "from file", "from sha256", "set", "set reply"};
    for (const char *part : {"requested", "before", "read back"}) {
        for (const std::string &name : kFieldNames)
            header.push_back(name + " " + part);
    }
    // Header and units both pass through here, so each cell gets the csvCell treatment; rows end
    // in CR LF, the usual CSV line end.
    const auto row = [](const std::vector<std::string> &cells) {
        std::string out;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out += ',';
            out += csvCell(cells[i]);
        }
        return out + "\r\n";
    };
    std::string out(kByteOrderMark);
    out += row(header);
    for (const nlohmann::json &line : lines.units) {
        // The default stands in only for a missing key. A null in the record comes back as null,
        // hence the is_object tests below.
        const nlohmann::json adapter = line.value("adapter", nlohmann::json::object());
        const nlohmann::json source = line.value("source", nlohmann::json::object());
        // An empty cell means the record does not say, which is kept apart from "no". Older lines
        // thus stay empty under "written", though the summary infers a value for them.
        const auto flag = [&](const char *key) {
            const auto found = line.find(key);
            return found == line.end() || !found->is_boolean() ? std::string() : found->get<bool>() ? "yes" : "no";
        };
        std::vector<std::string> cells = {
            member(line, "time"), member(line, "station"), member(line, "port"), member(line, "unit"),
            statusOf(line), member(line, "exit"), member(line, "seconds"), flag("written"), flag("verified"),
            member(line, "try"), member(line, "path"), adapter.is_object() ? member(adapter, "usb") : "",
            adapter.is_object() ? member(adapter, "serial") : "", adapter.is_object() ? member(adapter, "location") : "",
            member(line, "version"), member(line, "programVersion"), source.is_object() ? member(source, "file") : "",
            source.is_object() ? member(source, "sha256") : "",
            source.is_object() ? valuesText(source.value("set", nlohmann::json::object())) : "", member(line, "setReply")};
        // Same order as the three header groups. Where the run has no such values, each field
        // still gets an empty cell, so later columns do not shift.
        for (const char *key : {"requested", "before", "readBack"}) {
            const nlohmann::json values = line.value(key, nlohmann::json());
            for (const std::string &name : kFieldNames)
                cells.push_back(values.is_object() ? member(values, name.c_str()) : "");
        }
        out += row(cells);
    }
    return out;
}

} // namespace quorvex::cli
