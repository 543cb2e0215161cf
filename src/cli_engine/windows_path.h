#pragma once
// File names on Windows (windows_path_win.cpp): the program takes them in
// UTF-8 and hands the system UTF-16, so any Unicode name works whatever the
// ANSI code page, and a path of MAX_PATH (260) characters or more works too:
// as an absolute path with the \\?\ prefix, which the wide functions take on
// every Windows (the manifest's longPathAware only helps where the system's
// long-path option is on).

#include <string>

namespace quorvex::cli {

std::wstring windowsPath(const std::string &utf8);

} // namespace quorvex::cli
