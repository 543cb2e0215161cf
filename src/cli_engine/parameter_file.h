#pragma once
// A parameter file for write --from: strict JSON in the shape that read --json
// prints, [{"port": ..., "path": ..., "version": ..., "parameters": {FIELD: text}}, ...],
// or a flat object {FIELD: value}. Of a result only "parameters" counts; the
// other keys are there so a read's output can be written back as it is (a
// failed read's result, with "exit" and "error" but no "parameters", is
// refused as such). Of a read of several ports, the one result whose "port"
// is the port being written (as the user wrote it both times; two are
// refused); an array of one result, or one object, serves every port. Every
// field named must be known, once, and its value allowed (a string, or a
// whole number for the timeout and the interval; in a flat object a whole
// number for any field), or the file is refused as a whole.

#include "cli_engine/cli_request.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::cli {

// The settings the file gives, in field order, or nothing with `error` set
// (naming the file, and the field when one is at fault).
// `port`: the port as the user wrote it, by which a result of several is chosen.
std::optional<std::vector<FieldSetting>> settingsFromJson(std::string_view json, const std::string &fileName,
                                                          std::string &error, const std::string &port = {});
std::optional<std::vector<FieldSetting>> settingsFromFile(const std::string &fileName, std::string &error);

constexpr std::size_t kMaxParameterFileBytes = 1024 * 1024;
// The file's bytes: a regular file of at most kMaxParameterFileBytes, or false
// with `error` set (naming the file).
bool readParameterFile(const std::string &fileName, std::string &contents, std::string &error);

// The platform's part (parameter_file_posix.cpp, _win.cpp): the file named in
// UTF-8, open for reading in binary, when it is a regular file; else null with
// `error` set ("NAME: No such file or directory", "NAME: file to open is a
// directory", "NAME: not a regular file").
std::FILE *openRegularFile(const std::string &fileName, std::string &error);

// The file's settings, then the --set ones over them: the values to write.
std::vector<FieldSetting> mergedSettings(const std::vector<FieldSetting> &fromFile,
                                         const std::vector<FieldSetting> &fromOptions);

} // namespace quorvex::cli
