#include "cli/cli_program.h"

#include "cli/cli_request.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/json_document.h"
#include "cli/parallel_sessions.h"
#include "cli/parameter_file.h"
#include "cli/port_choice.h"
#include "cli/port_result.h"
#include "cli/wait_status.h"
#include "link/port_registry.h"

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

void printOut(const std::string &bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

// Messages: one line each on stderr, after the wait line is taken away.
void printError(const std::string &text, WaitStatus *status = nullptr)
{
    if (status)
        status->clearLine();
    std::fprintf(stderr, "quorvex-cli: %s\n", text.c_str());
    std::fflush(stderr);
}

int usageError(const std::string &text)
{
    printError(text);
    std::fputs("Try 'quorvex-cli --help'.\n", stderr);
    return kExitUsage;
}

int listPortsCommand(const std::vector<ListedPort> &ports, bool json)
{
    if (json) {
        nlohmann::json array = nlohmann::json::array();
        for (const ListedPort &port : ports)
            array.push_back({{"port", port.comName}, {"path", port.path}, {"description", port.description}});
        printOut(indentedJson(array));
        return kExitDone;
    }
    std::size_t nameWidth = 0, pathWidth = 0;
    for (const ListedPort &port : ports) {
        nameWidth = std::max(nameWidth, columnsOf(port.comName));
        pathWidth = std::max(pathWidth, columnsOf(port.path));
    }
    std::string out;
    for (const ListedPort &port : ports)
        out += leftJustified(port.comName, nameWidth) + "  " + leftJustified(port.path, pathWidth) + "  " + port.description + "\n";
    printOut(out);
    return kExitDone;
}

} // namespace

int runProgram(const std::vector<std::string> &args, const std::string &version)
{
    const ParsedRequest parsed = parseRequest(args);
    if (!parsed.request)
        return usageError(parsed.error);
    Request request = *parsed.request;
    if (request.command == Command::Help) {
        printOut(kUsage);
        return kExitDone;
    }
    if (request.command == Command::Version) {
        printOut("quorvex-cli " + version + "\n");
        return kExitDone;
    }

    // Every value is checked before any port is opened.
    if (!request.fromFile.empty()) {
        std::string error;
        const std::optional<std::vector<FieldSetting>> fromFile = settingsFromFile(request.fromFile, error);
        if (!fromFile)
            return usageError(error);
        request.settings = mergedSettings(*fromFile, request.settings);
    }
    if (request.command == Command::Write && request.settings.empty())
        return usageError("nothing to write: " + request.fromFile + " names no field");

    if (request.command == Command::Ports)
        return listPortsCommand(listPorts(), request.json);

    const auto choose = [&](const std::vector<ListedPort> &listed) {
        std::vector<PortChoice> choices;
        if (request.ports.empty())
            choices.push_back(firstPort(listed));
        for (const std::string &given : request.ports)
            choices.push_back(choosePort(given, listed));
        return choices;
    };
    // The virtual ports come first in the list: when they settle every choice,
    // the platform's adapters need not be listed.
    std::vector<PortChoice> choices = choose(listVirtualPorts());
    if (std::any_of(choices.begin(), choices.end(), [](const PortChoice &c) { return !c.listed; }))
        choices = choose(listPorts());
    const auto given = [&](std::size_t i) { return i < request.ports.size() ? request.ports[i] : std::string(); };
    for (std::size_t i = 0; i < choices.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (!choices[i].path.empty() && choices[i].path == choices[j].path) {
                return usageError(given(j) + " and " + given(i) + " name the same port (" + choices[i].path
                                  + "): a port given twice");
            }
        }
    }

    std::unique_ptr<WaitStatus> status;
    if (request.waitMs > 0)
        status = std::make_unique<WaitStatus>(request.waitMs, stderr, isTerminal(stderr));

    // A port that is not there gets its result at once; the others run.
    std::vector<SessionJob> jobs;
    std::vector<std::size_t> jobIndex; // the choice each job is for
    std::vector<PortResult> results(choices.size());
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const PortChoice &choice = choices[i];
        results[i].port = choice.shownName;
        results[i].path = choice.path;
        if (choice.path.empty()) {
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
        jobs.push_back(std::move(job));
        jobIndex.push_back(i);
    }
    const std::vector<PortResult> ran = runSessionsInParallel(jobs, status.get(), [&](const PortResult &result) {
        if (result.exitCode != kExitDone)
            printError(result.port + ": " + result.error, status.get());
    });
    status.reset();
    for (std::size_t k = 0; k < ran.size(); ++k)
        results[jobIndex[k]] = ran[k];

    const bool several = choices.size() > 1;
    if (request.command == Command::Send) {
        if (!results.empty() && results.front().hasReply)
            printOut(results.front().reply);
    } else if (request.json) {
        printOut(resultsJson(results, several));
    } else {
        std::string out;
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
            printOut(summaryLine(results) + "\n");
    }
    return worstExitCode(results);
}

} // namespace quorvex::cli
