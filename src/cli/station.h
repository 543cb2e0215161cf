#pragma once
// quorvex-cli station: a production line's end, unattended. Per port, for
// ever: wait for a device's power-on (the enter-settings exchange accepted),
// write the values, check them, record the unit (--log), print one line,
// then look once a second: a unit that takes settings mode again (powered
// again quickly, or the next one put on) gets a line of its own (written, or
// already holding the values), so no unit in settings mode goes without a
// line and no power-on is written twice. On a terminal a start line and one
// live line per port; off one, a heartbeat every 10 s. The
// port is found again before every attempt (port_selector.h), so an adapter
// pulled and plugged in again carries on. Every port on a thread of its own.
// SIGINT or SIGTERM ends it after the working line, with a summary.

#include "cli_engine/cli_request.h"
#include "cli_engine/provisioning_log.h"
#include "link/port_identity.h"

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

// A port as the start line on a terminal names it.
struct StartPort {
    std::string port;          // as given
    std::string path;          // empty: absent at the start
    AdapterIdentity adapter;
    std::vector<FieldSetting> settings; // the values to write
};

// "station on 2 ports, record units.jsonl: bench-1 (/dev/ttyUSB0, usb
// 0403:6001, serial A10K) timeout=500; bench-2 (absent) timeout=500; absent now: bench-2".
std::string startLine(const std::vector<StartPort> &ports, const std::string &logFile);

// A port's live line on a terminal: "bench-1: writing (16 ok, 1 failed)".
std::string liveLine(const std::string &port, const std::string &doing, const StationTotals &totals);

// "16 ok, 1 failed", with ", 2 already set" when some were.
std::string totalsText(const StationTotals &totals);

// "unit 17 on bench-2: ok in 1.9 s; 16 ok, 1 failed".
std::string unitLine(int unit, const std::string &port, const std::string &outcome, double seconds,
                     const StationTotals &totals);

} // namespace quorvex::cli
