#include "link/windows_startup.h"

#include <csignal>
#include <cstring>
#include <exception>
#include <string>

namespace quorvex {

namespace {

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

const char *g_programName = "quorvex";

// Resolved at run time: Windows 7 has it only with its 2011 loader update
// (KB2533623), and a program that imported it would not start without.
using SetDefaultDllDirectoriesFunction = BOOL(WINAPI *)(DWORD);

// Null where the system lacks it.
SetDefaultDllDirectoriesFunction setDefaultDllDirectories()
{
    static const SetDefaultDllDirectoriesFunction function = moduleFunction<SetDefaultDllDirectoriesFunction>(
        GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
    return function;
}

bool searchFlagsKnown() { return setDefaultDllDirectories() != nullptr; }

// Written with no allocation and no C runtime: the heap or the runtime may be
// what broke.
void appendText(char *line, std::size_t size, const char *text)
{
    std::size_t at = std::strlen(line);
    while (*text && at + 1 < size)
        line[at++] = *text++;
    line[at] = '\0';
}

void appendHex(char *line, std::size_t size, unsigned long long value, int digits)
{
    char hex[17];
    for (int i = digits - 1; i >= 0; --i) {
        hex[i] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    }
    hex[digits] = '\0';
    appendText(line, size, hex);
}

[[noreturn]] void endCrashed(const char *what, unsigned long code, const void *address)
{
    char line[256] = {};
    appendText(line, sizeof line, g_programName);
    appendText(line, sizeof line, ": crashed (");
    appendText(line, sizeof line, what);
    if (address) {
        appendHex(line, sizeof line, code, 8);
        appendText(line, sizeof line, " at ");
        appendHex(line, sizeof line, reinterpret_cast<unsigned long long>(address), 16);
    }
    appendText(line, sizeof line, "), exit 70\n");
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err && err != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(err, line, DWORD(std::strlen(line)), &written, nullptr);
    }
    TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    ExitProcess(kCrashExitCode); // not reached
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS *info)
{
    const EXCEPTION_RECORD *record = info ? info->ExceptionRecord : nullptr;
    endCrashed("exception ", record ? record->ExceptionCode : 0, record ? record->ExceptionAddress : nullptr);
}

} // namespace

void prepareWindowsProcess(const char *programName)
{
    g_programName = programName;
    // Before anything loads a DLL by name.
    if (const SetDefaultDllDirectoriesFunction setDefault = setDefaultDllDirectories()) {
        setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    } else {
        // At least not the current folder; loadSystemLibrary names full paths.
        SetDllDirectoryW(L"");
    }
    // No dialog, no debugger: the process ends with its code (Wine's default
    // would end only the thread, and the program could exit 0).
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(onUnhandledException);
    std::set_terminate([] { endCrashed("terminate", 0, nullptr); });
    std::signal(SIGABRT, [](int) { endCrashed("abort", 0, nullptr); });
}

HMODULE loadSystemLibrary(const char *name)
{
    if (searchFlagsKnown())
        return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    char path[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length + 1 + std::strlen(name) >= sizeof path)
        return nullptr;
    std::string full(path, length);
    full += '\\';
    full += name;
    // Its own dependencies from its folder too.
    return LoadLibraryExA(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

} // namespace quorvex
