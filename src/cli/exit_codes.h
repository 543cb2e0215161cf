#pragma once
// The exit codes of quorvex-cli. With several ports the program exits with the
// worst one, which is the highest.

namespace quorvex::cli {

enum ExitCode {
    kExitDone = 0,
    kExitUsage = 2,          // bad usage or a value that may not be written; nothing was sent
    kExitPortNotOpened = 3,  // absent, held by another program, or no rights
    kExitNoSettingsMode = 4, // refused settings mode or did not answer
    kExitVerifyFailed = 5,   // the read-back differs from what was written
};

inline int worseOf(int a, int b) { return a > b ? a : b; }

} // namespace quorvex::cli
