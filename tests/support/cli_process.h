#pragma once
// quorvex-cli run as the operator or a script runs it: a process of its own,
// with this test's runtime folder, so it lists the test's simulated devices as
// virtual ports. Its exit code, both streams and how long it took.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
#include <functional>

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    std::chrono::steady_clock::time_point startedAt;
    double elapsedMs = 0;
    bool finished = false; // false: it did not end within the deadline (and was killed)

    QString errText() const { return QString::fromUtf8(err); }
};

// `deadlineMs` is generous; a run that takes longer fails the test that asks.
CliRun runCli(const QStringList &args, int deadlineMs = 60000);

// What a run changes in the program's process: variables added to its
// environment, and work done in the child before the program starts (limits,
// signal dispositions; only calls that are safe after a fork).
struct CliSetup {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::function<void()> inChild;
};

class QProcess;
// Started and left running, for tests that act while it waits.
QProcess *startCli(const QStringList &args, QObject *parent, const CliSetup &setup = {});
CliRun finishCli(QProcess *process, std::chrono::steady_clock::time_point startedAt, int deadlineMs = 60000);
