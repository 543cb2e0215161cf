/*
 * Opens, writes, flushes and closes the log through the C runtime's descriptors, after converting
 * the path from UTF-8 to UTF-16.
 */
#include "cli/provisioning_log.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace quorvex::cli {

int openAppending(const std::string &path, std::string &error)
{
    // The path comes in UTF-8.
    const int size = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    // The size counts the closing null, because the length was passed as -1; a failed conversion
    // gives 0 and so an empty name, which _wopen refuses.
    std::wstring wide(size > 0 ? std::size_t(size) : 0, L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), size);
    const int fd = _wopen(wide.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        error = "cannot open the log " + path;
    return fd;
}

bool writeWholeAndFlush(int fd, const std::string &bytes)
{
    if (_write(fd, bytes.data(), unsigned(bytes.size())) != int(bytes.size()))
        return false;
    return _commit(fd) == 0;
}

void closeAppending(int fd) { _close(fd); }

} // namespace quorvex::cli
