#include "cli/console.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace quorvex::cli {

namespace {
std::string utf8FromWide(const wchar_t *text)
{
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return {};
    std::string out(std::size_t(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    out.pop_back(); // the terminating NUL
    return out;
}
} // namespace

// argv holds the arguments in the ANSI code page, which cannot carry every
// character; the wide command line can.
std::vector<std::string> programArguments(int, char *[])
{
    std::vector<std::string> args;
    int count = 0;
    wchar_t **wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return args;
    for (int i = 1; i < count; ++i)
        args.push_back(utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return args;
}

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

void prepareConsole()
{
    ::SetConsoleOutputCP(CP_UTF8);
    // Output is written as the bytes it is, as on Linux: in text mode the C
    // library would put a CR before every LF, and a device's reply that ends
    // in CR LF would reach the reader as CR CR LF.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    // The wait line is redrawn in place with an "erase to the end of the line".
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(err, &mode))
        ::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool isTerminal(std::FILE *stream) { return ::_isatty(::_fileno(stream)) != 0; }

} // namespace quorvex::cli
