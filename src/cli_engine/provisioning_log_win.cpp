#include "cli_engine/provisioning_log.h"

#include "cli_engine/windows_path.h"
#include "text/wide_text.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace quorvex::cli {

namespace {

// Less room than this on the record's drive is a full disk.
constexpr unsigned long long kLeastFreeBytes = 64 * 1024;

} // namespace

int openAppending(const std::string &path, std::string &error)
{
    // The path comes in UTF-8; a long one takes the \\?\ form.
    const int fd = _wopen(windowsPath(path).c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        error = "cannot open the record " + path + ": " + std::strerror(errno);
        return -1;
    }
    struct _stat64 info {};
    if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd);
        error = "the record " + path + " is refused: it is not a regular file";
        return -1;
    }
    return fd;
}

bool checkWritable(int fd, std::string &error)
{
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    wchar_t name[MAX_PATH + 1] = {};
    ULARGE_INTEGER free {};
    if (GetFinalPathNameByHandleW(file, name, MAX_PATH, VOLUME_NAME_DOS) > 0) {
        // "\\?\C:\..." : the drive's root.
        std::wstring root(name);
        const std::size_t colon = root.find(L':');
        if (colon != std::wstring::npos && GetDiskFreeSpaceExW(root.substr(0, colon + 2).c_str(), &free, nullptr, nullptr)
            && free.QuadPart < kLeastFreeBytes) {
            error = "its disk is full";
            return false;
        }
    }
    if (_commit(fd) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool writeWholeAndFlush(int fd, const std::string &bytes, std::string &error)
{
    const int written = _write(fd, bytes.data(), unsigned(bytes.size()));
    // What did land of a line that failed is taken back, so that the record
    // holds whole lines only, each one known to be on the disk.
    const auto takeBack = [&](int landed) {
        const long long end = _lseeki64(fd, 0, SEEK_END);
        if (landed > 0 && (end < landed || _chsize_s(fd, end - landed) != 0))
            error += "; a part of the line is left at its end";
    };
    if (written != int(bytes.size())) {
        error = written < 0 ? std::strerror(errno) : "the disk took only a part of the line: a full disk?";
        takeBack(written);
        return false;
    }
    if (_commit(fd) != 0) {
        error = std::string("the sync to the disk failed: ") + std::strerror(errno);
        takeBack(written);
        return false;
    }
    return true;
}

void closeAppending(int fd) { _close(fd); }

std::string hostName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size))
        return {};
    return utf8FromWide(std::wstring_view(name, size));
}

} // namespace quorvex::cli
