#pragma once
// The program's terminal, as the platform has it: its arguments in UTF-8,
// whether a stream is a terminal, and output that a terminal shows as UTF-8.
// console_posix.cpp: argv as given (a UTF-8 locale's bytes); console_win.cpp:
// the wide command line converted, and the console switched to UTF-8.

#include <cstdio>
#include <string>
#include <vector>

namespace quorvex::cli {

// The arguments after the program's name.
std::vector<std::string> programArguments(int argc, char *argv[]);

// Called once at start, before anything is printed. On POSIX a closed pipe
// then fails a write (EPIPE) instead of ending the program.
void prepareConsole();

bool isTerminal(std::FILE *stream);

} // namespace quorvex::cli
