// Runs a program in this console and says whether the console's code pages
// and modes are as they were before:
//   quorvex-console-probe CODEPAGE PROGRAM [ARGUMENT]...
// or prints the system's ANSI code page (no console needed):
//   quorvex-console-probe acp
// sets the output code page to CODEPAGE first, then prints one line,
//   console before: out=437 in=936 outmode=3 inmode=1f7
//   console after: out=437 in=936 outmode=3 inmode=1f7 exit 0
// after the program's own output. Under Wine a program has a console only when
// its standard handles are a terminal: run it on a pseudo-terminal.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

struct ConsoleState {
    UINT out = 0, in = 0;
    DWORD outMode = 0, inMode = 0;
};

ConsoleState stateNow()
{
    ConsoleState s;
    s.out = GetConsoleOutputCP();
    s.in = GetConsoleCP();
    GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &s.outMode);
    GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &s.inMode);
    return s;
}

std::string shown(const ConsoleState &s)
{
    char text[128];
    std::snprintf(text, sizeof text, "out=%u in=%u outmode=%lx inmode=%lx", s.out, s.in, (unsigned long)s.outMode,
                  (unsigned long)s.inMode);
    return text;
}

} // namespace

int main()
{
    int count = 0;
    wchar_t **args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args && count == 2 && std::wcscmp(args[1], L"acp") == 0) {
        std::printf("%u\n", GetACP());
        return 0;
    }
    if (!args || count < 3 || GetConsoleOutputCP() == 0) {
        std::fputs("usage: quorvex-console-probe CODEPAGE PROGRAM [ARGUMENT]... (on a console)\n", stderr);
        return 2;
    }
    SetConsoleOutputCP(UINT(std::wcstoul(args[1], nullptr, 10)));
    // The rest of this program's own command line, as it was given.
    std::wstring command = GetCommandLineW();
    for (int skip = 0; skip < 2; ++skip) {
        const bool quoted = !command.empty() && command[0] == L'"';
        const std::size_t end = quoted ? command.find(L'"', 1) + 1 : command.find(L' ');
        command.erase(0, end == std::wstring::npos ? command.size() : end);
        command.erase(0, command.find_first_not_of(L' '));
    }
    const ConsoleState before = stateNow();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "quorvex-console-probe: cannot start the program (error %lu)\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    const ConsoleState after = stateNow();
    // Short lines: the console wraps at 80 columns.
    std::printf("\nconsole before: %s\nconsole after: %s exit %lu\n", shown(before).c_str(), shown(after).c_str(),
                (unsigned long)code);
    return 0;
}
