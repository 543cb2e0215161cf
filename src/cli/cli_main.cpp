// quorvex-cli: the device's settings from a terminal or a script, on the same
// core as the window (see cli_program.h).
#include "cli/cli_program.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return quorvex::cli::runProgram(QCoreApplication::arguments().mid(1), QStringLiteral(QUORVEX_VERSION));
}
