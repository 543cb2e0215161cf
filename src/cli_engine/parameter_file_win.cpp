#include "cli_engine/parameter_file.h"

#include "cli_engine/windows_path.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <io.h>

namespace quorvex::cli {

namespace {

// The reasons in the words the C library (and the Linux build) gives them.
std::string reasonOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
        return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return std::strerror(EACCES);
    case ERROR_FILENAME_EXCED_RANGE:
        return std::strerror(ENAMETOOLONG);
    default:
        return "Windows error " + std::to_string(error);
    }
}

} // namespace

std::FILE *openRegularFile(const std::string &fileName, std::string &error)
{
    const std::wstring path = windowsPath(fileName);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = fileName + ": " + reasonOf(GetLastError());
        return nullptr;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = fileName + ": file to open is a directory";
        return nullptr;
    }
    std::FILE *file = _wfopen(path.c_str(), L"rb");
    if (!file) {
        error = fileName + ": " + std::strerror(errno);
        return nullptr;
    }
    // A device (NUL, CON, a COM port) or a pipe is no file to read to its end.
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
        std::fclose(file);
        error = fileName + ": not a regular file";
        return nullptr;
    }
    return file;
}

} // namespace quorvex::cli
