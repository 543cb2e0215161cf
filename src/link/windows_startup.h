#pragma once
// What both Windows programs do first, and how they load the system's DLLs
// (windows_startup_win.cpp; Windows only, called from each program's entry).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace quorvex {

// The exit code of a program that crashed: an exception nothing handled, or
// the C++ runtime's terminate or abort. Never 0, and apart from the CLI's own
// codes (0 to 8, 129, 130, 143).
constexpr int kCrashExitCode = 70;

// First thing in main / WinMain. Every later DLL load searches System32 only
// (not the program's folder, the current folder or PATH), and a crash writes
// "<program>: crashed (exception C0000005 at ...), exit 70" to standard error
// where there is one and ends the process with kCrashExitCode.
void prepareWindowsProcess(const char *programName);

// A DLL of the system (setupapi.dll), from System32 and nowhere else: null
// when it is not there. Where LoadLibraryEx knows no search flags (Windows 7
// without its 2011 loader update), by the System32 folder's full path.
HMODULE loadSystemLibrary(const char *name);

// A function of `module` by its name: null where the module lacks it, or is
// null itself. Through void*: GetProcAddress's FARPROC fits no real signature.
template <typename Function> Function moduleFunction(HMODULE module, const char *name)
{
    return module ? reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name))) : nullptr;
}

} // namespace quorvex
