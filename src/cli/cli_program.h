#pragma once
// quorvex-cli from its arguments to its exit code: parse and check everything,
// list the ports, run one session per port (all at once), print the results.
// Results go to stdout, messages to stderr, both in UTF-8.

#include <string>
#include <vector>

namespace quorvex::cli {

// `args` without the program's name, in UTF-8; `version` is what --version prints.
int runProgram(const std::vector<std::string> &args, const std::string &version);

extern const char kUsage[];

} // namespace quorvex::cli
