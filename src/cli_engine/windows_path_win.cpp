#include "cli_engine/windows_path.h"

#include "text/wide_text.h"

#include <windows.h>

namespace quorvex::cli {

namespace {

// The longest path that every file function takes without the prefix (a
// folder's is 12 shorter than a file's, for the 8.3 name inside it).
constexpr std::size_t kShortPathLimit = MAX_PATH - 12;

} // namespace

std::wstring windowsPath(const std::string &utf8)
{
    const std::wstring wide = wideFromUtf8(utf8);
    if (wide.empty() || wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0)
        return wide;
    // The prefix turns off the system's own clean-up of a path (relative
    // parts, "..", forward slashes), so the full path is made first.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return wide;
    full.resize(length);
    // A short one as given (a relative path stays relative); a long one, also
    // a short relative path in a deep current folder, absolute with the prefix.
    if (full.size() < kShortPathLimit)
        return wide;
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2); // \\server\share\...
    return L"\\\\?\\" + full;
}

} // namespace quorvex::cli
