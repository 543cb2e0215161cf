#pragma once
// A parameter file for write --from: JSON in the shape that read --json prints,
// {"port": ..., "path": ..., "version": ..., "parameters": {FIELD: text}}. Only
// "parameters" counts; the other keys are there so a read's output can be
// written back as it is. A read of several ports prints an array; one with a
// single result is taken too. Every field named must be known and its value
// allowed (a string, or a whole number for the timeout and the interval), or
// the file is refused as a whole.

#include "cli/cli_request.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::cli {

// The settings the file gives, in field order, or nothing with `error` set
// (naming the file, and the field when one is at fault).
std::optional<std::vector<FieldSetting>> settingsFromJson(std::string_view json, const std::string &fileName,
                                                          std::string &error);
std::optional<std::vector<FieldSetting>> settingsFromFile(const std::string &fileName, std::string &error);

// The file's settings, then the --set ones over them: the values to write.
std::vector<FieldSetting> mergedSettings(const std::vector<FieldSetting> &fromFile,
                                         const std::vector<FieldSetting> &fromOptions);

} // namespace quorvex::cli
