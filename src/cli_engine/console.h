#pragma once
// The program's terminal, as the platform has it: its arguments in UTF-8,
// whether a stream is a terminal, and text written so that a terminal shows it.
// console_posix.cpp: argv as given (a UTF-8 locale's bytes), output as its
// bytes. console_win.cpp: the wide command line converted; on a console the
// text goes through the wide console functions, so it shows right whatever the
// console's code page, and the console's code pages and modes stay as they
// were; redirected output (a file, a pipe) is the UTF-8 bytes.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::cli {

// First of all, before any other start-up: Windows: system DLLs from System32
// only, and a crash ends the program with its own exit code (70).
void prepareProcess();

// The arguments after the program's name.
std::vector<std::string> programArguments(int argc, char *argv[]);

// Called once at start, before anything is printed. On POSIX a closed pipe
// then fails a write (EPIPE) instead of ending the program.
void prepareConsole();

bool isTerminal(std::FILE *stream);

// Writes UTF-8 `text` to stdout or stderr and flushes; false when the stream
// did not take it all. Lines are redrawn in place with "\r" and the sequences
// ESC [ n A (up n lines), ESC [ K (erase to the end of the line) and ESC [ J
// (erase to the end of the screen), on a Windows console too.
bool writeText(std::FILE *stream, std::string_view text);

} // namespace quorvex::cli
