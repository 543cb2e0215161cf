#include "cli_engine/console.h"

#include "cli_engine/exit_codes.h"
#include "link/windows_startup.h"
#include "text/wide_text.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <mutex>

// The console is left as it was found: its code pages and modes are never
// changed, so nothing needs restoring on any way out (Ctrl+C, a closed console,
// a crash), and the next program in it prints as before. Text for a console is
// handed over as UTF-16 (WriteConsoleW), which it shows whatever its code page;
// the few control sequences the program writes (a line redrawn in place) are
// done with the console's own calls (a Windows 7 console knows no escape
// sequences, and a newer one only in a mode that would have to be switched on).

namespace quorvex::cli {

namespace {

// The console behind `stream`, or null when it goes elsewhere (a file, a pipe, NUL).
HANDLE consoleOf(std::FILE *stream)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

bool writeWide(HANDLE console, const wchar_t *text, std::size_t length)
{
    while (length > 0) {
        DWORD written = 0;
        const DWORD chunk = DWORD(length < 16384 ? length : 16384);
        if (!::WriteConsoleW(console, text, chunk, &written, nullptr) || written == 0)
            return false;
        text += written;
        length -= written;
    }
    return true;
}

// The few control sequences the program writes, done with the console's own
// calls: ESC [ n A (the cursor up n lines, to the first column's line), ESC [ K
// (blank to the end of the line) and ESC [ J (blank to the end of the screen);
// the cursor stays but for A. Any other sequence is dropped.
void doSequence(HANDLE console, int count, wchar_t command)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(console, &info))
        return;
    const COORD at = info.dwCursorPosition;
    DWORD blanks = 0;
    switch (command) {
    case L'A': {
        COORD to = at;
        to.Y = SHORT(std::max(0, int(at.Y) - std::max(count, 1)));
        ::SetConsoleCursorPosition(console, to);
        return;
    }
    case L'K':
        blanks = DWORD(std::max(0, int(info.dwSize.X) - int(at.X)));
        break;
    case L'J':
        blanks = DWORD(std::max(0, (int(info.dwSize.Y) - int(at.Y)) * int(info.dwSize.X) - int(at.X)));
        break;
    default:
        return;
    }
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(console, L' ', blanks, at, &done);
    ::FillConsoleOutputAttribute(console, info.wAttributes, blanks, at, &done);
}

std::mutex g_consoleLock; // one writer at a time: a line is not cut by another thread's

} // namespace

static_assert(kExitCrashed == kCrashExitCode, "the exit code --help and the man page give a crash");

void prepareProcess() { prepareWindowsProcess("quorvex-cli"); }

// The C runtime's own wide arguments (what a wmain would get), from msvcrt,
// which every program imports anyway: CommandLineToArgvW would load shell32
// and the dozen DLLs behind it, a third of the start-up under Wine.
struct StartupInfo {
    int newMode;
};
extern "C" int __cdecl __wgetmainargs(int *argc, wchar_t ***argv, wchar_t ***env, int expandWildcards,
                                      StartupInfo *startup);

// argv holds the arguments in the ANSI code page, which cannot carry every
// character; the wide ones can.
std::vector<std::string> programArguments(int, char *[])
{
    std::vector<std::string> args;
    int count = 0;
    wchar_t **wide = nullptr;
    wchar_t **environment = nullptr;
    StartupInfo startup{0};
    if (__wgetmainargs(&count, &wide, &environment, 0, &startup) != 0 || !wide)
        return args;
    for (int i = 1; i < count; ++i)
        args.push_back(utf8FromWide(wide[i]));
    return args;
}

void prepareConsole()
{
    // Output is written as the bytes it is, as on Linux: in text mode the C
    // library would put a CR before every LF, and a device's reply that ends
    // in CR LF would reach the reader as CR CR LF.
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

bool isTerminal(std::FILE *stream) { return consoleOf(stream) != nullptr; }

bool writeText(std::FILE *stream, std::string_view text)
{
    const HANDLE console = consoleOf(stream);
    if (!console) {
        const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
        return std::fflush(stream) == 0 && written && !std::ferror(stream);
    }
    std::fflush(stream); // what the C library holds goes first
    const std::wstring wide = wideFromUtf8(text);
    const std::lock_guard hold(g_consoleLock);
    std::size_t from = 0;
    for (;;) {
        const std::size_t escape = wide.find(L"\x1b[", from);
        const std::size_t end = escape == std::wstring::npos ? wide.size() : escape;
        if (!writeWide(console, wide.data() + from, end - from))
            return false;
        if (escape == std::wstring::npos)
            return true;
        std::size_t at = escape + 2;
        int count = 0;
        while (at < wide.size() && wide[at] >= L'0' && wide[at] <= L'9')
            count = count * 10 + int(wide[at++] - L'0');
        if (at < wide.size())
            doSequence(console, count, wide[at++]);
        from = at;
    }
}

} // namespace quorvex::cli
