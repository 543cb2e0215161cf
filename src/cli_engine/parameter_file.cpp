/*
 * Turns JSON text into checked field settings and joins them with those given as options. The text
 * is parsed first, then one result object is picked by the document's shape and the port, and its
 * fields are checked one at a time, each becoming a field index with a value fit for the set line.
 * Reading is all or nothing: the first problem fills the caller's error text and no settings are
 * returned. Loading from disk is a step of its own ahead of the parsing.
 */
#include "cli_engine/parameter_file.h"

#include "cli_engine/cli_fields.h"
#include "cli_engine/json_document.h"
#include "protocol/parameter_rules.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace quorvex::cli {

namespace {

// A whole number for a free text: 250, also written 250.0 or 2.5e2.
std::optional<std::int64_t> wholeNumberOf(const nlohmann::json &value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (!value.is_number_float())
        return std::nullopt;
    const double d = value.get<double>();
    // The range is tested before the cast because converting a double outside it is undefined. The
    // upper bound is exclusive: 2^63 is a double but one more than the largest int64. Casting back
    // finds fractions: 250.5 becomes 250, which differs, so it is refused.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && double(std::int64_t(d)) == d)
        return std::int64_t(d);
    return std::nullopt;
}

// The fields of a "parameters" object, or of a flat one; `numbersForAll`: a
// whole number stands for its digits in every field (a flat file), not only
// in the timeout and the interval.
std::optional<std::vector<FieldSetting>> settingsOf(const nlohmann::json &fields, bool numbersForAll,
                                                    const std::string &fileName, std::string &error)
{
    std::vector<FieldSetting> settings;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const int field = fieldIndexOf(it.key());
        if (field < 0) {
            error = fileName + ": unknown field \"" + it.key() + "\"; fields: " + fieldNameList();
            return std::nullopt;
        }
        std::string text;
        const nlohmann::json &value = it.value();
        if (value.is_string()) {
            text = value.get<std::string>();
        } else if (const std::optional<std::int64_t> whole = wholeNumberOf(value);
                   whole && (numbersForAll || itemTableOf(field) == nullptr)) {
            // The digits go through the same check as a text, so a number gets no looser limits.
            // Under "parameters" a number for a field with an item table does not get here and is
            // refused below.
            text = std::to_string(*whole);
        } else {
            error = fileName + ": " + it.key() + " wants a text; allowed values: " + allowedValuesOf(field);
            return std::nullopt;
        }
        CheckedValue checked = checkFieldValue(field, text);
        if (!checked.error.empty()) {
            error = fileName + ": " + checked.error;
            return std::nullopt;
        }
        settings.push_back({field, std::move(checked.value)});
    }
    // The object is walked in the byte order of its keys, so field index order has to be made
    // here. A repeated key was already refused by readJsonDocument.
    std::sort(settings.begin(), settings.end(), [](const FieldSetting &a, const FieldSetting &b) { return a.field < b.field; });
    return settings;
}

std::string portOf(const nlohmann::json &result)
{
    // A missing port and one that is no string both give an empty text, which cannot match the
    // port searched for, since an empty one is ruled out first.
    const auto port = result.find("port");
    return port != result.end() && port->is_string() ? port->get<std::string>() : std::string();
}

} // namespace

std::optional<std::vector<FieldSetting>> settingsFromJson(std::string_view json, const std::string &fileName,
                                                          std::string &error, const std::string &port)
{
    const JsonReading reading = readJsonDocument(json);
    if (!reading.document) {
        error = fileName + ": " + reading.error;
        return std::nullopt;
    }
    const nlohmann::json &document = *reading.document;
    // Points into the document that reading holds, so it is valid only until this function
    // returns.
    const nlohmann::json *result = &document;
    if (document.is_array()) {
        // A lone object is taken without comparing ports, so settings read from one port can be
        // written to another.
        if (document.size() == 1 && document.front().is_object()) {
            result = &document.front();
        } else {
            // A read of several ports: the result for this one, which must be the only one.
            result = nullptr;
            std::size_t first = 0;
            for (std::size_t i = 0; i < document.size(); ++i) {
                const nlohmann::json &item = document[i];
                if (!item.is_object() || port.empty() || portOf(item) != port)
                    continue;
                // The search goes on after a match so that a second one is noticed: for ports A,
                // B, A it stops at i = 2 with first = 0 and names results 1 and 3.
                if (result) {
                    error = fileName + ": results " + std::to_string(first + 1) + " and " + std::to_string(i + 1)
                        + " are both for port " + port + "; write takes one result a port";
                    return std::nullopt;
                }
                result = &item;
                first = i;
            }
            if (!result) {
                error = fileName + ": holds " + std::to_string(document.size()) + " results, "
                    + (port.empty() ? std::string("and no port named") : "none for port " + port)
                    + "; write takes a port's own (matched by \"port\" as read --json prints it)";
                return std::nullopt;
            }
        }
    }
    const auto parameters = result->find("parameters");
    // This must come before the flat case, which would report "exit" or "error" as an unknown
    // field and hide that the read had failed.
    if (parameters == result->end() && (result->contains("exit") || result->contains("error"))) {
        // A result as read --json prints it, of a read that gave no parameters.
        const std::string of = portOf(*result).empty() ? std::string() : " for port " + portOf(*result);
        error = fileName + ": the result" + of + " holds no parameters";
        const auto exit = result->find("exit");
        const auto why = result->find("error");
        if (why != result->end() && why->is_string())
            error += ": its read failed (" + (exit != result->end() && exit->is_number_integer()
                                                  ? "exit " + std::to_string(exit->get<std::int64_t>()) + ": " : std::string())
                + why->get<std::string>() + ")";
        return std::nullopt;
    }
    if (parameters == result->end()) {
        // A flat object: {"com2.baud": 19200, "timeout": "5"}.
        return settingsOf(*result, true, fileName, error);
    }
    if (!parameters->is_object()) {
        error = fileName + ": \"parameters\" is no object, as read --json prints it";
        return std::nullopt;
    }
    return settingsOf(*parameters, false, fileName, error);
}

bool readParameterFile(const std::string &fileName, std::string &contents, std::string &error)
{
    // Only a regular file of reasonable size: a device, a FIFO with no writer
    // or /dev/zero would block or grow without end.
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(openRegularFile(fileName, error), std::fclose);
    if (!file)
        return false;
    contents.clear();
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get())) {
        contents.append(buffer, got);
        // Tested after each chunk, so contents passes the limit by at most one buffer, even if the
        // file grows while it is read.
        if (contents.size() > kMaxParameterFileBytes) {
            error = fileName + ": larger than 1 MiB; a parameter file is a few hundred bytes";
            return false;
        }
    }
    // fread gives 0 both at the end of the file and on an error; only this tells a complete file
    // from a broken read.
    if (std::ferror(file.get())) {
        error = fileName + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::optional<std::vector<FieldSetting>> settingsFromFile(const std::string &fileName, std::string &error)
{
    std::string contents;
    if (!readParameterFile(fileName, contents, error))
        return std::nullopt;
    return settingsFromJson(contents, fileName, error);
}

std::vector<FieldSetting> mergedSettings(const std::vector<FieldSetting> &fromFile,
                                         const std::vector<FieldSetting> &fromOptions)
{
    std::vector<FieldSetting> merged = fromFile;
    for (const FieldSetting &setting : fromOptions) {
        // An option replaces the file's value in place, and a field the file lacks goes to the
        // end, so the result need not be in field order. The search covers appended entries too:
        // of two options for one field the last wins.
        auto same = std::find_if(merged.begin(), merged.end(), [&](const FieldSetting &s) { return s.field == setting.field; });
        if (same != merged.end())
            same->value = setting.value;
        else
            merged.push_back(setting);
    }
    return merged;
}

} // namespace quorvex::cli
