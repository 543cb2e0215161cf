// Windows: the console runs its control handler on a thread of its own, so it
// ends the sessions itself. After a close, logoff or shutdown event Windows
// ends the process once the handler returns, so that handler waits for the
// program to finish (the system allows it a few seconds).
#include "cli_engine/interrupts.h"

#include <windows.h>

namespace quorvex::cli {

namespace {

BOOL WINAPI onControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        noteInterrupt(kSignalInterrupt);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        noteInterrupt(kSignalHangUp);
        Sleep(INFINITE);
        return TRUE;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        noteInterrupt(kSignalTerminate);
        Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void installPlatformInterruptHandlers() { SetConsoleCtrlHandler(onControl, TRUE); }

} // namespace quorvex::cli
