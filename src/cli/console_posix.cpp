#include "cli/console.h"

#include <unistd.h>

namespace quorvex::cli {

std::vector<std::string> programArguments(int argc, char *argv[])
{
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void prepareConsole() {}

bool isTerminal(std::FILE *stream) { return ::isatty(::fileno(stream)) == 1; }

} // namespace quorvex::cli
