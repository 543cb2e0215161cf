#include "cli/station.h"

#include "cli_engine/cli_fields.h"
#include "cli_engine/console.h"
#include "cli_engine/exit_codes.h"
#include "cli_engine/interrupts.h"
#include "cli_engine/parameter_file.h"
#include "cli_engine/port_session.h"
#include "cli_engine/provisioning_log.h"
#include "link/port_registry.h"
#include "link/port_selector.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace quorvex::cli {

namespace {

using Clock = std::chrono::steady_clock;

// How long one write attempt waits for a power-on before the port is looked
// up again, and how often a port that is absent, or a device still on, is looked at.
constexpr int kPowerOnWaitMs = 10000;
constexpr auto kLookAgain = std::chrono::seconds(1);
constexpr auto kHeartbeat = std::chrono::seconds(10);
constexpr auto kRedraw = std::chrono::milliseconds(200);
constexpr const char *kWaitingForPowerOn = "waiting for a power-on";

struct Station {
    const Request &request;
    const RecordSource &source;
    ProvisioningLog log;
    std::atomic<bool> recordFailed {false}; // a line did not reach the disk: the station stops
    std::mutex lock;
    std::condition_variable stopped; // notified on a signal
    int units = 0;                   // under lock
    StationTotals all;               // under lock
    std::vector<std::string> states; // under lock: what each port is doing, for the heartbeat
    // On a terminal: one live line per port under the unit lines, redrawn in place.
    bool live = false;
    struct Board {
        std::string doing; // "writing", "done: unit 3 ok in 1.2 s", ...
        StationTotals totals;
    };
    std::vector<Board> board; // under lock
    int drawnLines = 0;       // under lock: the live lines now on the terminal

    Station(const Request &r, const RecordSource &s) : request(r), source(s) {}

    // Under lock.
    StationTotals totals() const { return all; }

    void setState(std::size_t port, const std::string &state)
    {
        std::lock_guard guard(lock);
        states[port] = state;
        board[port].doing = state;
    }
    // What the live line shows, while the heartbeat's state stays as it was.
    void setDoing(std::size_t port, const std::string &doing)
    {
        std::lock_guard guard(lock);
        board[port].doing = doing;
    }

    // Under lock: the live lines taken away, the cursor where the first was.
    void eraseBoardLocked()
    {
        if (!live || drawnLines == 0)
            return;
        writeText(stdout, "\x1b[" + std::to_string(drawnLines) + "A\r\x1b[J");
        drawnLines = 0;
    }
    void drawBoardLocked()
    {
        if (!live)
            return;
        eraseBoardLocked();
        std::string lines;
        for (std::size_t i = 0; i < board.size(); ++i)
            lines += liveLine(request.ports[i], board[i].doing, board[i].totals) + "\x1b[K\n";
        writeText(stdout, lines);
        drawnLines = int(board.size());
    }
    // Under lock: a line that stays (a unit's), above the live lines.
    void printAboveBoardLocked(const std::string &line)
    {
        eraseBoardLocked();
        writeText(stdout, escapedControls(line) + "\n");
        drawBoardLocked();
    }
    // Sleeps for `length`, or less when a signal comes.
    void pause(Clock::duration length)
    {
        std::unique_lock guard(lock);
        stopped.wait_for(guard, length, [] { return interruptSignal() != 0; });
    }
};

// A station's line may quote what the user gave (a port's name, the record's
// path) and what a device said, which may hold any byte: shown escaped.
void printLine(FILE *stream, const std::string &line)
{
    writeText(stream, escapedControls(line) + "\n");
}

// A unit's outcome counted in `totals`: failed, already set or ok.
void countUnit(StationTotals &totals, UnitStatus status)
{
    ++(!succeeded(status) ? totals.failed : status == UnitStatus::AlreadySet ? totals.alreadySet : totals.ok);
}

// Whether a session got the device into settings mode (a version came).
bool accepted(const PortResult &result) { return !result.version.empty(); }

std::string outcomeOf(const PortResult &result)
{
    if (!succeeded(result.status))
        return "failed (exit " + std::to_string(exitCodeOf(result)) + ": " + result.error + ")";
    return result.status == UnitStatus::AlreadySet ? "already set, nothing written" : "ok";
}

// Whether the unit left during a session it had accepted: its adapter went,
// or it stopped answering part way (switched off). What comes on after that
// is a new unit.
bool unitWentAway(const PortResult &result)
{
    switch (result.status) {
    case UnitStatus::PortGone:
    case UnitStatus::GoneBeforeReadBack:
    case UnitStatus::GoneBeforeWorkingLine:
    case UnitStatus::NoParameters:
    case UnitStatus::NoAnswerToSet:
    case UnitStatus::NoReadBack:
        return true;
    default:
        return exitCodeOf(result) == kExitPortNotOpened;
    }
}

void runPort(Station &station, std::size_t index, const std::string &given, const std::vector<FieldSetting> &settings)
{
    const PortSelector selector = parsePortSelector(given);
    // At the start a device that answers is a fresh unit; after one has had
    // its line, the next look finds it refusing (a unit written and still on
    // refuses settings mode until its next power-on), silent or absent, or in
    // settings mode again: powered again quickly, or the next unit put on.
    bool goneSinceLastUnit = true;
    int unitsHere = 0; // this port's units in this run
    while (interruptSignal() == 0) {
        const PortSelection selection = selectPort(selector);
        if (selection.result != PortSelectResult::Found && selection.result != PortSelectResult::TakenAsGiven) {
            station.setState(index, "absent");
            goneSinceLastUnit = true;
            station.pause(kLookAgain);
            continue;
        }
        SessionJob job;
        job.port = given;
        job.path = selection.devicePath;
        job.portNumber = selection.number;
        job.trace = station.request.trace;
        job.command = Command::Write;
        job.settings = settings;
        job.retries = station.request.retries;
        const bool look = !goneSinceLastUnit;
        if (look) {
            // One enter-settings line. A unit that takes it is in settings
            // mode and gets its line: written when its values differ, else
            // recorded as holding them already. The live line keeps the last
            // unit's outcome meanwhile.
            {
                std::lock_guard guard(station.lock);
                station.states[index] = "waiting for the unit to be powered off";
            }
            job.onlyIfDiffering = true;
        } else {
            job.waitMs = kPowerOnWaitMs;
        }
        job.onStep = [&station, index](SessionStep step) {
            station.setDoing(index, step == SessionStep::Writing ? "writing" : "verifying");
        };
        Clock::time_point inSettingsAt = Clock::now();
        const PortResult result = runPortSession(job, [&](SessionWait waiting) {
            if (waiting == SessionWait::None)
                inSettingsAt = Clock::now();
        });
        if (!accepted(result)) {
            if (result.status == UnitStatus::Interrupted)
                return;
            if (look) {
                // Refusing, silent or gone: the unit is off the line, or on
                // and spent; either way the next power-on is a new unit.
                goneSinceLastUnit = true;
                station.setState(index, kWaitingForPowerOn);
            } else if (exitCodeOf(result) == kExitPortNotOpened) {
                // No power-on yet, or the adapter went away: said in the heartbeat.
                station.setState(index, "not opened (" + result.error + ")");
            } else if (result.status == UnitStatus::RefusedSettingsMode) {
                station.setState(index, "refusing settings mode");
            } else if (result.status == UnitStatus::CutReply) {
                station.setState(index, "reply cut short");
            } else {
                station.setState(index, kWaitingForPowerOn);
            }
            continue;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - inSettingsAt).count();
        goneSinceLastUnit = unitWentAway(result);
        UnitFacts unit;
        unit.at = std::chrono::system_clock::now();
        unit.unit = ++unitsHere;
        unit.seconds = seconds;
        unit.adapter = PortRegistry::adapterFor(job.portNumber);
        unit.requested = settings;
        const nlohmann::json line = logEntry(station.source, unit, result);
        // After a failed line no other is tried: the record is not to be
        // trusted, and the units still running are being stopped.
        std::string why = "an earlier line failed, the station stops";
        const bool recorded = !station.recordFailed && station.log.append(line, why);
        {
            std::lock_guard guard(station.lock);
            ++station.units;
            countUnit(station.all, result.status);
            countUnit(station.board[index].totals, result.status);
            char time[32];
            std::snprintf(time, sizeof time, "%.1f", seconds);
            station.board[index].doing = "done: unit " + std::to_string(unitsHere) + " "
                                       + (succeeded(result.status) ? outcomeOf(result) : "failed") + " in " + time + " s";
            const std::string text = unitLine(station.units, given, outcomeOf(result), seconds, station.totals());
            if (station.live)
                station.printAboveBoardLocked(text);
            else
                printLine(stdout, text);
            if (!recorded)
                printLine(stderr, "quorvex-cli: " + recordFailureMessage(station.request.logFile, why, line));
        }
        if (!recorded && !station.recordFailed.exchange(true)) {
            // Every session ends as on a signal: the working line to each
            // device in settings mode, then the station ends.
            noteInterrupt(kStopForRecord);
            return;
        }
        if (result.status == UnitStatus::Interrupted || !recorded)
            return;
        if (!goneSinceLastUnit)
            station.pause(kLookAgain);
    }
}

int usage(const std::string &text)
{
    printLine(stderr, "quorvex-cli: " + text);
    writeText(stderr, "Try 'quorvex-cli --help'.\n");
    return kExitUsage;
}

} // namespace

std::string startLine(const std::vector<StartPort> &ports, const std::string &logFile)
{
    std::string line = "station on " + std::to_string(ports.size()) + (ports.size() == 1 ? " port" : " ports")
                     + ", record " + escapedControls(logFile) + ":";
    std::vector<std::string> absent;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const StartPort &port = ports[i];
        line += (i ? "; " : " ") + escapedControls(port.port) + " (";
        if (port.path.empty()) {
            line += "absent";
            absent.push_back(escapedControls(port.port));
        } else {
            line += port.path;
            const std::string usb = usbIdText(port.adapter);
            if (!usb.empty())
                line += ", usb " + usb;
            if (!port.adapter.serialNumber.empty())
                line += ", serial " + escapedControls(port.adapter.serialNumber);
        }
        line += ")";
        for (std::size_t j = 0; j < port.settings.size(); ++j) {
            const FieldSetting &setting = port.settings[j];
            line += (j ? ", " : " ") + kFieldNames[std::size_t(setting.field)] + "="
                  + escapedControls(shownText(setting.value));
        }
    }
    if (!absent.empty()) {
        line += "; absent now:";
        for (std::size_t i = 0; i < absent.size(); ++i)
            line += (i ? ", " : " ") + absent[i];
    }
    return line;
}

std::string liveLine(const std::string &port, const std::string &doing, const StationTotals &totals)
{
    std::string line = escapedControls(port) + ": " + doing;
    if (totals.ok + totals.failed + totals.alreadySet > 0)
        line += " (" + totalsText(totals) + ")";
    return line;
}

std::string totalsText(const StationTotals &totals)
{
    std::string text = std::to_string(totals.ok) + " ok, " + std::to_string(totals.failed) + " failed";
    if (totals.alreadySet > 0)
        text += ", " + std::to_string(totals.alreadySet) + " already set";
    return text;
}

std::string unitLine(int unit, const std::string &port, const std::string &outcome, double seconds,
                     const StationTotals &totals)
{
    char time[32];
    std::snprintf(time, sizeof time, "%.1f", seconds);
    return "unit " + std::to_string(unit) + " on " + port + ": " + outcome + " in " + time + " s; " + totalsText(totals);
}

int runStation(const Request &request, const std::string &fileContents, const RecordSource &source)
{
    // Every value is checked before the first port is touched.
    std::vector<std::vector<FieldSetting>> settings(request.ports.size(), request.settings);
    for (std::size_t i = 0; i < request.ports.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (request.ports[i] == request.ports[j])
                return usage(request.ports[i] + " given twice");
        }
        if (!request.fromFile.empty()) {
            std::string error;
            const std::optional<std::vector<FieldSetting>> fromFile =
                settingsFromJson(fileContents, request.fromFile, error, request.ports[i]);
            if (!fromFile)
                return usage(error);
            settings[i] = mergedSettings(*fromFile, request.settings);
        }
        if (settings[i].empty())
            return usage("nothing to write on " + request.ports[i]);
    }
    Station station(request, source);
    std::string error;
    // Before the first unit: a unit must never go without its line.
    if (!station.log.open(request.logFile, error)) {
        printLine(stderr, "quorvex-cli: " + error + " (exit " + std::to_string(kExitRecordFailed) + ", no port opened)");
        return kExitRecordFailed;
    }
    station.states.assign(request.ports.size(), kWaitingForPowerOn);
    station.board.assign(request.ports.size(), {kWaitingForPowerOn, {}});
    station.live = isTerminal(stdout);
    if (station.live) {
        // What this run is about, once; ports absent now are named at once.
        std::vector<StartPort> start;
        for (std::size_t i = 0; i < request.ports.size(); ++i) {
            StartPort port {request.ports[i], {}, {}, settings[i]};
            const PortSelection selection = selectPort(parsePortSelector(request.ports[i]));
            if (selection.result == PortSelectResult::Found || selection.result == PortSelectResult::TakenAsGiven) {
                port.path = selection.devicePath;
                port.adapter = PortRegistry::adapterFor(selection.number);
            } else {
                station.board[i].doing = "absent";
            }
            start.push_back(std::move(port));
        }
        std::lock_guard guard(station.lock);
        printLine(stdout, startLine(start, request.logFile));
        station.drawBoardLocked();
    }

    const InterruptibleRun interruptible;
    const InterruptScope wakeOnSignal([&station] {
        std::lock_guard guard(station.lock);
        station.stopped.notify_all();
    });
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < request.ports.size(); ++i)
        threads.emplace_back([&, i] { runPort(station, i, request.ports[i], settings[i]); });

    // A heartbeat for a log or a CI run, where nothing else shows it is alive;
    // on a terminal the live lines, redrawn five times a second.
    const bool heartbeat = !station.live;
    const Clock::duration period = heartbeat ? Clock::duration(kHeartbeat) : Clock::duration(kRedraw);
    Clock::time_point nextBeat = Clock::now() + period;
    for (;;) {
        std::unique_lock guard(station.lock);
        if (station.stopped.wait_until(guard, nextBeat, [] { return interruptSignal() != 0; }))
            break;
        nextBeat += period;
        if (!heartbeat) {
            station.drawBoardLocked();
            continue;
        }
        std::string line = "station: " + std::to_string(station.units) + " units, " + totalsText(station.totals()) + ";";
        for (std::size_t i = 0; i < request.ports.size(); ++i)
            line += (i ? ", " : " ") + request.ports[i] + " " + station.states[i];
        printLine(stdout, line);
    }
    for (std::thread &thread : threads)
        thread.join();
    {
        std::lock_guard guard(station.lock);
        station.drawBoardLocked(); // as the run ended, before the summary
    }
    const int signal = interruptSignal();
    printLine(stderr, "quorvex-cli: station: " + std::to_string(station.units) + " units, " + totalsText(station.totals()));
    printLine(stderr, "quorvex-cli: " + interruptMessage(signal));
    // A signal that came first does not hide a unit without its line.
    if (station.recordFailed) {
        if (signal != kStopForRecord)
            printLine(stderr, "quorvex-cli: the record " + request.logFile + " lacks a line (exit "
                                  + std::to_string(kExitRecordFailed) + ")");
        return kExitRecordFailed;
    }
    return interruptExitCode(signal);
}

} // namespace quorvex::cli
