#include "cli_engine/console.h"

#include <csignal>

#include <unistd.h>

namespace quorvex::cli {

void prepareProcess() {}

std::vector<std::string> programArguments(int argc, char *argv[])
{
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void prepareConsole()
{
    // A reader that went away (a closed pipe) is a failed write to report, not
    // a signal that ends the program before the devices are back in their work.
    std::signal(SIGPIPE, SIG_IGN);
}

bool isTerminal(std::FILE *stream) { return ::isatty(::fileno(stream)) == 1; }

bool writeText(std::FILE *stream, std::string_view text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && written && !std::ferror(stream);
}

} // namespace quorvex::cli
