#include "cli/cli_program.h"

#include "cli/command_line.h"
#include "cli_engine/console.h"
#include "cli_engine/device_fields.h"
#include "cli_engine/cli_fields.h"
#include "cli_engine/exit_codes.h"
#include "cli_engine/interrupts.h"
#include "cli_engine/provisioning_log.h"
#include "cli/record_report.h"
#include "cli_engine/sha256.h"
#include "cli/station.h"
#include "cli_engine/json_document.h"
#include "cli/parallel_sessions.h"
#include "cli_engine/parameter_file.h"
#include "cli_engine/port_choice.h"
#include "cli_engine/port_result.h"
#include "cli/wait_status.h"
#include "link/port_registry.h"
#include "protocol/command_lines.h"
#include "text/gbk_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace quorvex::cli {

const char kUsage[] =
    "Usage: quorvex-cli ports [--json]\n"
    "       quorvex-cli read  [--port P]... [--wait SECONDS] [--json] [--trace] [--log FILE [--station NAME]]\n"
    "       quorvex-cli write [--port P]... [--wait SECONDS] [--set FIELD=VALUE]... [--from FILE] [--json]\n"
    "                         [--dry-run] [--trace] [--log FILE [--station NAME]]\n"
    "       quorvex-cli send  [--port P] [--wait SECONDS] [--reply-ms N] [--json] [--trace] TEXT\n"
    "       quorvex-cli station --port P [--port P]... [--set FIELD=VALUE]... [--from FILE] --log FILE\n"
    "                         [--station NAME]\n"
    "       quorvex-cli report [--csv] LOG...\n"
    "       quorvex-cli --help | --version\n"
    "Reads and writes the four-port serial device's ten parameters, several ports at once.\n"
    "\n"
    "  -p, --port P      a COM name as listed (COM3), a device path, serial=TEXT (the adapter's\n"
    "                    USB serial number), usb=LOCATION (1-1.2) or a virtual port's name;\n"
    "                    without it the first listed port; repeat it for several ports\n"
    "  -w, --wait SECONDS try to enter settings mode until the device accepts or the time is up\n"
    "                    (power the device on meanwhile); without it one attempt\n"
    "  --set FIELD=VALUE a value to write; FIELD is com1.baud com1.parity ... com4.parity timeout interval\n"
    "                    baud 1200 2400 4800 9600 19200 38400 57600 115200 230400, parity none odd even,\n"
    "                    timeout and interval 0 to 10000\n"
    "  --from FILE       values to write: what read --json printed (one port's result, or\n"
    "                    the one for this port), or a flat object {\"com2.baud\": 19200}\n"
    "  --log FILE        read, write, station: append one JSON line per port and run to FILE\n"
    "                    (a regular file; no link of another user in a folder anyone may write to)\n"
    "  --station NAME    the station's name in the record (default: this computer's name)\n"
    "  --csv             report: one row a unit for a spreadsheet (UTF-8 with a byte-order mark)\n"
    "  --reply-ms N      how long send waits for the reply (default 2000)\n"
    "  --dry-run         check the values, print the set line, open no port\n"
    "  --trace           every line sent and received, with its time, on stderr\n"
    "  -j, --json        results as one JSON array, an object a port with \"port\", \"exit\", \"error\"\n"
    "\n"
    "Exit codes: 0 done, 2 bad usage or value (nothing sent), 3 port not opened or gone,\n"
    "4 no settings mode, no answer or the set line refused, 5 read-back differs from what was\n"
    "written, 6 the results could not be written to standard output, 7 the --log record could\n"
    "not be opened or written (a unit without its line); 130, 143, 129 stopped by SIGINT,\n"
    "SIGTERM, SIGHUP (each device in settings mode sent the working line first);\n"
    "on Windows 70: the program crashed (a fault of its own; a crash never ends with 0).\n";

namespace {

// False when standard output did not take it all (a full disk, a closed pipe).
bool printOut(const std::string &bytes) { return writeText(stdout, bytes); }

// Messages: one line each on stderr, after the wait line is taken away.
void printError(const std::string &text, WaitStatus *status = nullptr)
{
    if (status)
        status->clearLine();
    // A message may quote what the user gave (a value, a file's key, a port's
    // name), which may hold any byte, NUL and ESC among them.
    writeText(stderr, "quorvex-cli: " + escapedControls(text) + "\n");
}

// What became of the output: `code`, or kExitOutputFailed with a message when
// standard output did not take it.
int afterOutput(bool written, int code)
{
    if (written)
        return code;
    printError("the results could not be written to standard output (a full disk or a closed pipe?)");
    return kExitOutputFailed;
}

int usageError(const std::string &text)
{
    printError(text);
    writeText(stderr, "Try 'quorvex-cli --help'.\n");
    return kExitUsage;
}

RecordSource recordSource(const Request &request, const std::string &fileContents, const std::string &version)
{
    RecordSource source;
    source.programVersion = version;
    source.station = request.station.empty() ? hostName() : request.station;
    if (!request.fromFile.empty()) {
        // The path as the one who reads the record later can find it again.
        std::error_code failed;
        const std::filesystem::path given(std::u8string(request.fromFile.begin(), request.fromFile.end()));
        const std::u8string absolute = std::filesystem::absolute(given, failed).lexically_normal().u8string();
        source.fromFile = failed ? request.fromFile : std::string(absolute.begin(), absolute.end());
        source.fromSha256 = sha256Hex(fileContents);
    }
    source.set = request.settings;
    return source;
}

// report: the records read whole first, so a file that cannot be read fails
// the run before anything is printed.
int reportCommand(const Request &request)
{
    std::vector<RecordFile> files;
    for (const std::string &name : request.records) {
        RecordFile file {name, {}};
        std::string error;
        if (!readRecordFile(name, file.bytes, error))
            return usageError(error);
        files.push_back(std::move(file));
    }
    const RecordLines lines = readRecordLines(files);
    for (const std::string &unreadable : lines.unreadable)
        printError(escapedControls(unreadable));
    return afterOutput(printOut(request.csv ? recordCsv(lines) : recordSummary(lines, files.size())), kExitDone);
}

int listPortsCommand(const std::vector<ListedPort> &ports, bool json)
{
    if (json) {
        nlohmann::json array = nlohmann::json::array();
        for (const ListedPort &port : ports) {
            // What the system does not know of the adapter is null (a virtual port: all of it).
            const AdapterIdentity adapter = PortRegistry::adapterFor(port.number);
            const auto known = [](const std::string &text) { return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text); };
            array.push_back({{"port", port.comName}, {"path", port.path}, {"description", port.description},
                             {"usb", known(usbIdText(adapter))}, {"serial", known(adapter.serialNumber)},
                             {"location", known(adapter.usbLocation)}, {"interface", known(adapter.usbInterface)},
                             {"byId", known(adapter.byIdPath)}});
        }
        return afterOutput(printOut(indentedJson(array)), kExitDone);
    }
    std::size_t nameWidth = 0, pathWidth = 0;
    for (const ListedPort &port : ports) {
        nameWidth = std::max(nameWidth, columnsOf(port.comName));
        pathWidth = std::max(pathWidth, columnsOf(escapedControls(port.path)));
    }
    std::string out;
    for (const ListedPort &port : ports) {
        // A virtual port's name (its description) is any bytes its program chose: an LF would make a line.
        out += leftJustified(port.comName, nameWidth) + "  " + leftJustified(escapedControls(port.path), pathWidth) + "  "
            + escapedControls(port.description);
        // The adapter's identity where the system knows it, in the forms --port takes.
        const AdapterIdentity adapter = PortRegistry::adapterFor(port.number);
        std::string identity;
        const auto add = [&](const std::string &key, const std::string &text) {
            if (!text.empty())
                identity += "  " + key + escapedControls(text);
        };
        add("id=", usbIdText(adapter));
        add("serial=", adapter.serialNumber);
        add("usb=", adapter.usbLocation.empty() || adapter.usbInterface.empty()
                        ? adapter.usbLocation : adapter.usbLocation + ':' + adapter.usbInterface);
        add("", adapter.byIdPath);
        out += identity + "\n";
    }
    return afterOutput(printOut(out), kExitDone);
}

// A reply for a terminal: its control characters escaped, its line ends kept.
std::string shownReply(const std::string &gbk)
{
    std::string out;
    std::string line;
    for (const char c : utf8FromGbk(gbk)) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            out += escapedControls(line) + '\n';
            line.clear();
        } else {
            line += c;
        }
    }
    return out + escapedControls(line);
}

// write --dry-run: the set line every port would get, without its line end; a
// field not given stands as "*", for it goes back as the device reports it.
std::string dryRunSetLine(const std::vector<FieldSetting> &settings)
{
    DeviceFields unknown;
    unknown.fill("*");
    const DeviceFields texts = fieldsToWrite(unknown, settings);
    std::string line = setLineOf(std::vector<std::string>(texts.begin(), texts.end()));
    line.resize(line.size() - kLineEnd.size());
    return line;
}

// A read, write or send of the ports given, checked before any port is opened.
struct SessionPlan {
    // One a port given, in order, named and with its device path; a port that
    // is not there has its result already.
    std::vector<PortResult> results;
    std::vector<std::vector<FieldSetting>> settings; // what each port is to be written
    std::vector<SessionJob> jobs;                    // the ports that are there
    std::vector<std::size_t> jobIndex;               // the port each job is for
};

// The ports chosen and the values each gets; false with a usage error when a
// port is ambiguous or given twice, or the --from file does not serve a port.
bool planSessions(const Request &request, const std::string &fileContents, SessionPlan &plan, std::string &error)
{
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
    for (const PortChoice &choice : choices) {
        if (choice.ambiguous) {
            error = choice.error;
            return false;
        }
    }
    for (std::size_t i = 0; i < choices.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (!choices[i].path.empty() && choices[i].path == choices[j].path) {
                error = given(j) + " and " + given(i) + " name the same port (" + choices[i].path + "): a port given twice";
                return false;
            }
        }
    }

    plan.settings.assign(choices.size(), request.settings);
    if (!request.fromFile.empty()) {
        for (std::size_t i = 0; i < choices.size(); ++i) {
            const std::string port = given(i).empty() ? choices[i].shownName : given(i);
            std::string why;
            const std::optional<std::vector<FieldSetting>> fromFile =
                settingsFromJson(fileContents, request.fromFile, why, port);
            if (!fromFile) {
                error = why;
                return false;
            }
            plan.settings[i] = mergedSettings(*fromFile, request.settings);
            if (plan.settings[i].empty()) {
                error = "nothing to write: " + request.fromFile + " names no field";
                return false;
            }
        }
    }

    plan.results.assign(choices.size(), PortResult());
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const PortChoice &choice = choices[i];
        // Named as the user wrote it; without --port, as the list shows it.
        const std::string shown = given(i).empty() ? choice.shownName : given(i);
        plan.results[i].port = shown;
        plan.results[i].path = choice.path;
        if (choice.path.empty()) {
            setStatus(plan.results[i], choice.status, given(i));
            continue;
        }
        SessionJob job;
        job.command = request.command;
        job.port = shown;
        job.path = choice.path;
        // A listed port is opened as the device it was listed as; a path taken
        // as given, as whatever is there now.
        job.portNumber = choice.listed ? choice.number : PortRegistry::numberFor(choice.path);
        job.waitMs = request.waitMs;
        job.settings = plan.settings[i];
        job.text = request.text;
        job.replyMs = request.replyMs;
        job.retries = request.retries;
        job.trace = request.trace;
        plan.jobs.push_back(std::move(job));
        plan.jobIndex.push_back(i);
    }
    return true;
}

// write --dry-run: each port's set line, opening none.
int reportDryRun(const Request &request, const SessionPlan &plan)
{
    const std::vector<PortResult> &results = plan.results;
    // The job of each result; none for a port that was not found.
    std::vector<const SessionJob *> jobOf(results.size(), nullptr);
    bool allGiven = true;
    for (std::size_t k = 0; k < plan.jobs.size(); ++k) {
        jobOf[plan.jobIndex[k]] = &plan.jobs[k];
        allGiven = allGiven && plan.jobs[k].settings.size() == std::size_t(kParameterCount);
    }
    bool written = true;
    if (request.json) {
        nlohmann::json array = nlohmann::json::array();
        for (std::size_t i = 0; i < results.size(); ++i) {
            nlohmann::json object = resultJson(results[i]);
            if (const SessionJob *job = jobOf[i]) {
                nlohmann::json set = nlohmann::json::object();
                for (const FieldSetting &setting : job->settings)
                    set[kFieldNames[std::size_t(setting.field)]] = setting.value;
                object["set"] = std::move(set);
                object["set_line"] = dryRunSetLine(job->settings);
            }
            array.push_back(std::move(object));
        }
        written = printOut(indentedJson(array));
    } else {
        std::string out;
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (const SessionJob *job = jobOf[i])
                out += results[i].port + " (" + results[i].path + "): " + dryRunSetLine(job->settings) + "\n";
        }
        written = printOut(out);
    }
    if (!allGiven)
        printError("dry run, no port opened; * is a field that goes back as the device reports it");
    else
        printError("dry run, no port opened");
    if (results.size() > 1)
        printError(summaryLine(results));
    return afterOutput(written, worstExitCode(results));
}

struct SessionsRun {
    std::vector<PortResult> results; // one a port given, in order
    bool recordFailed = false;       // a unit's line did not reach the --log record
};

// The sessions, all at once, under the wait line `status` (taken away when
// they end), each unit's line in `log` as it ends. False, with its message,
// when the record cannot be opened: then no port is.
bool runSessions(const Request &request, const SessionPlan &plan, const RecordSource &source,
                 std::unique_ptr<WaitStatus> status, ProvisioningLog &log, SessionsRun &run)
{
    run.results = plan.results;
    const auto startedAt = std::chrono::steady_clock::now();
    // Under the sessions' callback, which runs one at a time.
    const auto record = [&](const PortResult &result, const AdapterIdentity &adapter,
                            const std::vector<FieldSetting> &requested) {
        UnitFacts unit;
        unit.at = std::chrono::system_clock::now();
        unit.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
        unit.adapter = adapter;
        unit.requested = request.command == Command::Write ? requested : std::vector<FieldSetting>();
        const nlohmann::json line = logEntry(source, unit, result);
        std::string error;
        if (!log.append(line, error)) {
            // The line is not lost to the operator: it goes to stderr instead.
            printError(recordFailureMessage(request.logFile, error, line), status.get());
            run.recordFailed = true;
        }
    };
    if (!request.logFile.empty()) {
        // Checked before any port is opened: a unit must not go without its line.
        std::string error;
        if (!log.open(request.logFile, error)) {
            printError(error + " (exit " + std::to_string(kExitRecordFailed) + ", no port opened)");
            return false;
        }
        for (std::size_t i = 0; i < plan.results.size(); ++i) {
            if (plan.results[i].path.empty())
                record(plan.results[i], {}, plan.settings[i]);
        }
    }
    const std::vector<SessionJob> &jobs = plan.jobs;
    const std::vector<PortResult> ran = runSessionsInParallel(jobs, status.get(), [&](const PortResult &result) {
        if (exitCodeOf(result) != kExitDone)
            printError(result.port + ": " + result.error, status.get());
        if (log.isOpen()) {
            // Each unit's line on the disk as it ends.
            for (const SessionJob &job : jobs) {
                if (job.port == result.port) {
                    record(result, PortRegistry::adapterFor(job.portNumber), job.settings);
                    break;
                }
            }
        }
    });
    status.reset();
    for (std::size_t k = 0; k < ran.size(); ++k)
        run.results[plan.jobIndex[k]] = ran[k];
    // A send leaves its device in settings mode; a signal that came after the
    // send had ended still takes it back to its normal work.
    if (interruptSignal() != 0 && request.command == Command::Send) {
        for (std::size_t k = 0; k < ran.size(); ++k) {
            if (ran[k].status != UnitStatus::Interrupted && !ran[k].version.empty())
                sendWorkingLine(jobs[k]);
        }
    }
    return true;
}

// The results on stdout, the summary and how a signal ended the run on
// stderr; the exit code.
int reportResults(const Request &request, const SessionsRun &run)
{
    const std::vector<PortResult> &results = run.results;
    bool written = true;
    if (request.json) {
        written = printOut(resultsJson(results));
    } else if (request.command == Command::Send) {
        // The reply's bytes as they came; on a terminal its control characters
        // are shown escaped (the line end kept), so a reply cannot rewrite the screen.
        if (!results.empty() && results.front().hasReply)
            written = printOut(isTerminal(stdout) ? shownReply(results.front().reply) : results.front().reply);
    } else {
        std::string out;
        for (const PortResult &result : results) {
            if (result.hasParameters)
                out += resultTable(result);
        }
        written = printOut(out);
    }
    if (results.size() > 1)
        printError(summaryLine(results));
    const int signal = interruptSignal();
    if (signal)
        printError(interruptMessage(signal));
    // A unit without its line outweighs every other outcome, a signal's too.
    if (run.recordFailed) {
        printError("the record " + request.logFile + " lacks a line (exit " + std::to_string(kExitRecordFailed) + ")");
        return kExitRecordFailed;
    }
    if (signal)
        return interruptExitCode(signal);
    return afterOutput(written, worstExitCode(results));
}

} // namespace

int runProgram(const std::vector<std::string> &args, const std::string &version)
{
    const ParsedRequest parsed = parseRequest(args);
    if (!parsed.request)
        return usageError(parsed.error);
    Request request = *parsed.request;
    if (request.command == Command::Help) {
        return afterOutput(printOut(kUsage), kExitDone);
    }
    if (request.command == Command::Version) {
        return afterOutput(printOut("quorvex-cli " + version + "\n"), kExitDone);
    }

    // Every value is checked before any port is opened; the file's for each
    // port once the ports are known (a read of several holds one for each).
    std::string fileContents;
    if (!request.fromFile.empty()) {
        std::string error;
        if (!readParameterFile(request.fromFile, fileContents, error))
            return usageError(error);
    }

    if (request.command == Command::Report)
        return reportCommand(request);
    if (request.command == Command::Ports)
        return listPortsCommand(listPorts(), request.json);
    const RecordSource source = recordSource(request, fileContents, version);
    if (request.command == Command::Station)
        return runStation(request, fileContents, source);

    SessionPlan plan;
    std::string error;
    if (!planSessions(request, fileContents, plan, error))
        return usageError(error);
    std::unique_ptr<WaitStatus> status;
    if (request.waitMs > 0)
        status = std::make_unique<WaitStatus>(request.waitMs, stderr, isTerminal(stderr));
    // A port that is not there has its result at once; the others run.
    for (const PortResult &result : plan.results) {
        if (result.path.empty())
            printError(result.port + ": " + result.error);
    }
    if (request.dryRun)
        return reportDryRun(request, plan);
    // From here a signal ends the sessions in order (interrupts.h), until the
    // results are out.
    const InterruptibleRun interruptible;
    ProvisioningLog log;
    SessionsRun run;
    if (!runSessions(request, plan, source, std::move(status), log, run))
        return kExitRecordFailed;
    return reportResults(request, run);
}

} // namespace quorvex::cli
