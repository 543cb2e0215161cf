// quorvex-cli: the device's settings from a terminal or a script, on the same
// core as the window (see cli_program.h).
#include "cli/cli_program.h"
#include "cli_engine/console.h"
#include "cli_engine/interrupts.h"
#include "link/serial_port.h"

int main(int argc, char *argv[])
{
    quorvex::cli::prepareProcess();
    // A port's lock goes with the program however it ends: Ctrl-C, a kill, a closed terminal.
    quorvex::releasePortLocksOnSignals();
    // ... but a command ends its sessions first: the working line, then the port.
    quorvex::cli::installInterruptHandlers();
    quorvex::cli::prepareConsole();
    return quorvex::cli::runProgram(quorvex::cli::programArguments(argc, argv), QUORVEX_VERSION);
}
