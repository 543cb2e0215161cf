#include "cli/parameter_file.h"

#include "cli/cli_fields.h"
#include "cli/json_document.h"
#include "protocol/parameter_rules.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace quorvex::cli {

std::optional<std::vector<FieldSetting>> settingsFromJson(std::string_view json, const std::string &fileName,
                                                          std::string &error)
{
    const JsonReading reading = readJsonDocument(json);
    if (!reading.document) {
        error = fileName + ": not JSON (" + reading.error + " at byte " + std::to_string(reading.offset) + ")";
        return std::nullopt;
    }
    const nlohmann::json &document = *reading.document;
    const nlohmann::json *result = &document;
    if (document.is_array()) {
        if (document.size() != 1 || !document.front().is_object()) {
            error = fileName + ": holds " + std::to_string(document.size())
                + " results; write takes one (the object that read --json prints for a port)";
            return std::nullopt;
        }
        result = &document.front();
    }
    const auto parameters = result->find("parameters");
    if (parameters == result->end() || !parameters->is_object()) {
        error = fileName + ": no \"parameters\" object, as read --json prints it";
        return std::nullopt;
    }
    std::vector<FieldSetting> settings;
    for (auto it = parameters->begin(); it != parameters->end(); ++it) {
        const int field = fieldIndexOf(it.key());
        if (field < 0) {
            error = fileName + ": unknown field \"" + it.key() + "\"; fields: " + fieldNameList();
            return std::nullopt;
        }
        std::string text;
        const nlohmann::json &value = it.value();
        if (value.is_string()) {
            text = value.get<std::string>();
        } else if (value.is_number_integer() && itemTableOf(field) == nullptr) {
            // A whole number (the reader makes "250", "250.0" and "2.5e2" one) for a free text.
            text = std::to_string(value.get<std::int64_t>());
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
    std::sort(settings.begin(), settings.end(), [](const FieldSetting &a, const FieldSetting &b) { return a.field < b.field; });
    return settings;
}

std::optional<std::vector<FieldSetting>> settingsFromFile(const std::string &fileName, std::string &error)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(fileName.c_str(), "rb"), std::fclose);
    if (!file) {
        error = fileName + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::error_code ignored;
    if (std::filesystem::is_directory(fileName, ignored)) {
        error = fileName + ": file to open is a directory";
        return std::nullopt;
    }
    std::string contents;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get()))
        contents.append(buffer, got);
    return settingsFromJson(contents, fileName, error);
}

std::vector<FieldSetting> mergedSettings(const std::vector<FieldSetting> &fromFile,
                                         const std::vector<FieldSetting> &fromOptions)
{
    std::vector<FieldSetting> merged = fromFile;
    for (const FieldSetting &setting : fromOptions) {
        // The search covers entries appended in earlier turns too, so of two options for one field
        // the later wins. Fields new to the file go to the end: fields 1 and 4 from the file with
        // options for 4 and 2 give the order 1, 4, 2, with the option's value in 4.
        auto same = std::find_if(merged.begin(), merged.end(), [&](const FieldSetting &s) { return s.field == setting.field; });
        if (same != merged.end())
            same->value = setting.value;
        else
            merged.push_back(setting);
    }
    return merged;
}

} // namespace quorvex::cli
