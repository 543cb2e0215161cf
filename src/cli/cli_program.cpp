#include "cli/cli_program.h"

#include "cli/cli_request.h"
#include "cli/exit_codes.h"
#include "cli/parallel_sessions.h"
#include "cli/parameter_file.h"
#include "cli/port_choice.h"
#include "cli/port_result.h"
#include "cli/wait_status.h"
#include "link/port_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace quorvex::cli {

const char kUsage[] =
    "Usage: quorvex-cli ports [--json]\n"
    "       quorvex-cli read  [--port P]... [--wait SECONDS] [--json]\n"
    "       quorvex-cli write [--port P]... [--wait SECONDS] [--set FIELD=VALUE]... [--from FILE] [--json]\n"
    "       quorvex-cli send  [--port P] [--reply-ms N] TEXT\n"
    "       quorvex-cli --help | --version\n"
    "Reads and writes the four-port serial device's ten parameters, several ports at once.\n"
    "\n"
    "  --port P          a COM name as listed (COM3), a device path or a virtual port's name;\n"
    "                    without it the first listed port; repeat it for several ports\n"
    "  --wait SECONDS    try to enter settings mode until the device accepts or the time is up\n"
    "                    (power the device on meanwhile); without it one attempt\n"
    "  --set FIELD=VALUE a value to write; FIELD is com1.baud com1.parity ... com4.parity timeout interval\n"
    "                    baud 1200 2400 4800 9600 19200 38400 57600 115200 230400, parity none odd even,\n"
    "                    timeout and interval 0 to 10000\n"
    "  --from FILE       values to write, as read --json prints them\n"
    "  --reply-ms N      how long send waits for the reply (default 2000)\n"
    "  --json            results as JSON\n"
    "\n"
    "Exit codes: 0 done, 2 bad usage or value (nothing sent), 3 port not opened,\n"
    "4 no settings mode or no answer, 5 read-back differs from what was written.\n";

namespace {

void printOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void printOut(const QString &text) { printOut(text.toLocal8Bit()); }

// Messages: one line each on stderr, after the wait line is taken away.
void printError(const QString &text, WaitStatus *status = nullptr)
{
    if (status)
        status->clearLine();
    std::fprintf(stderr, "quorvex-cli: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

int usageError(const QString &text)
{
    printError(text);
    std::fputs("Try 'quorvex-cli --help'.\n", stderr);
    return kExitUsage;
}

int listPortsCommand(const QList<ListedPort> &ports, bool json)
{
    if (json) {
        QJsonArray array;
        for (const ListedPort &port : ports) {
            array.append(QJsonObject {{QStringLiteral("port"), port.comName},
                                      {QStringLiteral("path"), port.path},
                                      {QStringLiteral("description"), port.description}});
        }
        printOut(QJsonDocument(array).toJson(QJsonDocument::Indented));
        return kExitDone;
    }
    qsizetype nameWidth = 0, pathWidth = 0;
    for (const ListedPort &port : ports) {
        nameWidth = std::max(nameWidth, port.comName.size());
        pathWidth = std::max(pathWidth, port.path.size());
    }
    QString out;
    for (const ListedPort &port : ports)
        out += QStringLiteral("%1  %2  %3\n").arg(port.comName.leftJustified(nameWidth), port.path.leftJustified(pathWidth), port.description);
    printOut(out);
    return kExitDone;
}

} // namespace

int runProgram(const QStringList &args, const QString &version)
{
    const ParsedRequest parsed = parseRequest(args);
    if (!parsed.request)
        return usageError(parsed.error);
    Request request = *parsed.request;
    if (request.command == Command::Help) {
        printOut(QByteArray(kUsage));
        return kExitDone;
    }
    if (request.command == Command::Version) {
        printOut(QStringLiteral("quorvex-cli %1\n").arg(version));
        return kExitDone;
    }

    // Every value is checked before any port is opened.
    if (!request.fromFile.isEmpty()) {
        QString error;
        const std::optional<QList<FieldSetting>> fromFile = settingsFromFile(request.fromFile, error);
        if (!fromFile)
            return usageError(error);
        request.settings = mergedSettings(*fromFile, request.settings);
    }
    if (request.command == Command::Write && request.settings.isEmpty())
        return usageError(QStringLiteral("nothing to write: %1 names no field").arg(request.fromFile));

    if (request.command == Command::Ports)
        return listPortsCommand(listPorts(), request.json);

    const auto choose = [&](const QList<ListedPort> &listed) {
        QList<PortChoice> choices;
        if (request.ports.isEmpty())
            choices << firstPort(listed);
        for (const QString &given : request.ports)
            choices << choosePort(given, listed);
        return choices;
    };
    // The virtual ports come first in the list: when they settle every choice,
    // the platform's adapters need not be listed.
    QList<PortChoice> choices = choose(listVirtualPorts());
    if (std::any_of(choices.begin(), choices.end(), [](const PortChoice &c) { return !c.listed; }))
        choices = choose(listPorts());
    for (qsizetype i = 0; i < choices.size(); ++i) {
        for (qsizetype j = 0; j < i; ++j) {
            if (!choices[i].path.isEmpty() && choices[i].path == choices[j].path) {
                return usageError(QStringLiteral("%1 and %2 name the same port (%3): a port given twice")
                                      .arg(request.ports.value(j), request.ports.value(i), choices[i].path));
            }
        }
    }

    std::unique_ptr<WaitStatus> status;
    if (request.waitMs > 0)
        status = std::make_unique<WaitStatus>(request.waitMs, stderr, WaitStatus::isTerminal(stderr));

    // A port that is not there gets its result at once; the others run.
    QList<SessionJob> jobs;
    QList<qsizetype> jobIndex; // the choice each job is for
    QList<PortResult> results(choices.size());
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const PortChoice &choice = choices[i];
        results[i].port = choice.shownName;
        results[i].path = choice.path;
        if (choice.path.isEmpty()) {
            results[i].exitCode = kExitPortNotOpened;
            results[i].error = choice.error;
            printError(choice.error);
            continue;
        }
        SessionJob job;
        job.command = request.command;
        job.port = choice.shownName;
        job.path = choice.path;
        // A listed port is opened as the device it was listed as; a path taken
        // as given, as whatever is there now.
        job.portNumber = choice.listed ? choice.number : PortRegistry::numberFor(choice.path);
        job.waitMs = request.waitMs;
        job.settings = request.settings;
        job.text = request.text;
        job.replyMs = request.replyMs;
        jobs << job;
        jobIndex << i;
    }
    const QList<PortResult> ran = runSessionsInParallel(jobs, status.get(), [&](const PortResult &result) {
        if (result.exitCode != kExitDone)
            printError(QStringLiteral("%1: %2").arg(result.port, result.error), status.get());
    });
    status.reset();
    for (qsizetype k = 0; k < ran.size(); ++k)
        results[jobIndex[k]] = ran[k];

    const bool several = choices.size() > 1;
    if (request.command == Command::Send) {
        if (!results.isEmpty() && results.front().hasReply)
            printOut(results.front().reply);
    } else if (request.json) {
        printOut(resultsJson(results, several));
    } else {
        QString out;
        for (const PortResult &result : results) {
            if (result.hasParameters)
                out += resultTable(result);
        }
        printOut(out);
    }
    if (several) {
        if (request.json)
            printError(summaryLine(results));
        else
            printOut(summaryLine(results) + QLatin1Char('\n'));
    }
    return worstExitCode(results);
}

} // namespace quorvex::cli
