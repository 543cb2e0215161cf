#pragma once
// quorvex-cli station: a production line's end, unattended. Per port, for
// ever: wait for a device's power-on (the enter-settings exchange accepted),
// write the values, check them, record the unit (--log), print one line,
// then wait for that device to go away (no answer, a refusal, or its adapter
// pulled) and come on again, so one power-on never gets written twice. The
// port is found again before every attempt (port_selector.h), so an adapter
// pulled and plugged in again carries on. Every port on a thread of its own.
// SIGINT or SIGTERM ends it after the working line, with a summary.

#include "cli/cli_request.h"
#include "cli/provisioning_log.h"

#include <string>

namespace quorvex::cli {

// `fileContents`: the --from file's bytes (empty without one). Returns the exit code.
// `source`: what every line of the record carries (provisioning_log.h). A
// record that cannot be opened, or a line that does not reach the disk,
// stops the station with kExitRecordFailed (after the working line to every
// device in settings mode).
int runStation(const Request &request, const std::string &fileContents, const RecordSource &source);

struct StationTotals {
    int ok = 0;
    int failed = 0;
    int alreadySet = 0; // units that held the values already
};

// "16 ok, 1 failed", with ", 2 already set" when some were.
std::string totalsText(const StationTotals &totals);

// "unit 17 on bench-2: ok in 1.9 s; 16 ok, 1 failed".
std::string unitLine(int unit, const std::string &port, const std::string &outcome, double seconds,
                     const StationTotals &totals);

} // namespace quorvex::cli
