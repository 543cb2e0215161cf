#include "cli/station.h"

#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/interrupts.h"
#include "cli/parameter_file.h"
#include "cli/port_session.h"
#include "cli/provisioning_log.h"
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
constexpr const char *kWaitingForPowerOn = "waiting for a power-on";

struct Station {
    const Request &request;
    const RecordSource &source;
    ProvisioningLog log;
    std::atomic<bool> recordFailed {false}; // a line did not reach the disk: the station stops
    std::mutex lock;
    std::condition_variable stopped; // notified on a signal
    int units = 0;                   // under lock
    int ok = 0;                      // under lock
    int failed = 0;                  // under lock
    int alreadySet = 0;              // under lock
    std::vector<std::string> states; // under lock: what each port is doing, for the heartbeat

    Station(const Request &r, const RecordSource &s) : request(r), source(s) {}

    // Under lock.
    StationTotals totals() const { return {ok, failed, alreadySet}; }

    void setState(std::size_t port, const std::string &state)
    {
        std::lock_guard guard(lock);
        states[port] = state;
    }
    // Sleeps for `length`, or less when a signal comes.
    void pause(Clock::duration length)
    {
        std::unique_lock guard(lock);
        stopped.wait_for(guard, length, [] { return interruptSignal() != 0; });
    }
};

void printLine(FILE *stream, const std::string &line)
{
    std::fputs(line.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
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
            // recorded as holding them already.
            station.setState(index, "waiting for the unit to be powered off");
            job.onlyIfDiffering = true;
        } else {
            job.waitMs = kPowerOnWaitMs;
        }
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
            if (!succeeded(result.status))
                ++station.failed;
            else if (result.status == UnitStatus::AlreadySet)
                ++station.alreadySet;
            else
                ++station.ok;
            printLine(stdout, unitLine(station.units, given, outcomeOf(result), seconds, station.totals()));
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
    std::fputs("Try 'quorvex-cli --help'.\n", stderr);
    return kExitUsage;
}

} // namespace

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

    const InterruptibleRun interruptible;
    const InterruptScope wakeOnSignal([&station] {
        std::lock_guard guard(station.lock);
        station.stopped.notify_all();
    });
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < request.ports.size(); ++i)
        threads.emplace_back([&, i] { runPort(station, i, request.ports[i], settings[i]); });

    // A heartbeat for a log or a CI run, where nothing else shows it is alive.
    const bool heartbeat = !isTerminal(stdout);
    Clock::time_point nextBeat = Clock::now() + kHeartbeat;
    for (;;) {
        std::unique_lock guard(station.lock);
        if (station.stopped.wait_until(guard, nextBeat, [] { return interruptSignal() != 0; }))
            break;
        nextBeat += kHeartbeat;
        if (!heartbeat)
            continue;
        std::string line = "station: " + std::to_string(station.units) + " units, " + totalsText(station.totals()) + ";";
        for (std::size_t i = 0; i < request.ports.size(); ++i)
            line += (i ? ", " : " ") + request.ports[i] + " " + station.states[i];
        printLine(stdout, line);
    }
    for (std::thread &thread : threads)
        thread.join();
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
