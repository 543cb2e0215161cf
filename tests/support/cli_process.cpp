/*
 * Starts the program named by QUORVEX_CLI_PATH and gathers its run: startCli leaves it running for
 * the caller, and finishCli, which runCli also ends in, waits, kills on a missed deadline and
 * collects the streams.
 */
#include "support/cli_process.h"

#include <QProcess>

#ifndef QUORVEX_CLI_PATH
#error "QUORVEX_CLI_PATH names the program under test"
#endif

QProcess *startCli(const QStringList &args, QObject *parent, const CliSetup &setup)
{
    auto *process = new QProcess(parent);
    process->setProgram(QStringLiteral(QUORVEX_CLI_PATH));
    process->setArguments(args);
    process->setProcessEnvironment(setup.environment);
    if (setup.inChild)
        process->setChildProcessModifier(setup.inChild);
    process->start();
    return process;
}

CliRun finishCli(QProcess *process, std::chrono::steady_clock::time_point startedAt, int deadlineMs)
{
    CliRun run;
    run.startedAt = startedAt;
    run.finished = process->waitForFinished(deadlineMs);
    if (!run.finished) {
        // The second wait lets the killed process be reaped, so the status and streams read below
        // are final.
        process->kill();
        process->waitForFinished();
    }
    run.elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - startedAt).count();
    // A crash or a kill is no normal exit and has no meaningful exit code, so -1 stands for both.
    run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    run.out = process->readAllStandardOutput();
    run.err = process->readAllStandardError();
    return run;
}

CliRun runCli(const QStringList &args, int deadlineMs)
{
    QProcess process;
    process.setProgram(QStringLiteral(QUORVEX_CLI_PATH));
    process.setArguments(args);
    const auto startedAt = std::chrono::steady_clock::now();
    process.start();
    return finishCli(&process, startedAt, deadlineMs);
}
