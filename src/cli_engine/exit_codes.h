#pragma once
// The exit codes of quorvex-cli. With several ports the program exits with the
// worst one: a record that could not be written, else the highest.

namespace quorvex::cli {

enum ExitCode {
    kExitDone = 0,
    kExitUsage = 2,          // bad usage or a value that may not be written; nothing was sent
    kExitPortNotOpened = 3,  // absent, held by another program, no rights, or gone during the session
    kExitNoSettingsMode = 4, // refused settings mode, did not answer, or refused the set line
    kExitVerifyFailed = 5,   // the read-back differs from what was written
    kExitOutputFailed = 6,   // standard output did not take the results (a full disk, a closed pipe)
    kExitRecordFailed = 7,   // the --log record could not be opened or written: a unit without its line
    kExitCutReply = 8,       // a reply's bytes stopped before its line end: what it said is not known
    // Windows: the program crashed (link/windows_startup.h, kCrashExitCode); on
    // Linux the shell sees the signal that ended it.
    kExitCrashed = 70,
};

inline int worseOf(int a, int b)
{
    if (a == kExitRecordFailed || b == kExitRecordFailed)
        return kExitRecordFailed;
    return a > b ? a : b;
}

} // namespace quorvex::cli
