#pragma once
// The provisioning record (--log FILE): one JSON line per port and run, appended
// to FILE. Each line goes out in one write on a file opened for appending and
// is flushed to the disk before the call returns, so a crash or a kill -9
// never leaves half a line and never loses a unit that was finished.
//
//   {"time": "2026-12-21T06:43:44.123Z", "port": "bench-2", "path": "/dev/pts/7",
//    "adapter": {"usb": "0403:6001", "serial": "A10K", "location": "1-1.2", "byId": "..."},
//    "version": "...", "before": {FIELD: text}, "requested": {FIELD: text},
//    "readBack": {FIELD: text}, "exit": 0,
//
//    "status": "done", "error": null, "setReply": "set ok", "written": true, "verified": true,
//    "unit": 3, "seconds": 1.9, "programVersion": "0.9.0", "station": "line-4",
//    "source": {"file": "/srv/unit.json", "sha256": "...", "set": {FIELD: text}}}
//
// "status" is a token of unit_status.h, always; "error" the same token on a
// failure, null on success. "written" and "verified" (only for a write) say
// whether the device took the set line and whether the read-back matched.
// "before", "readBack" and "setReply" are null where the run did not get that far.
// "unit" is the unit's number on its port in this run (1 for read and write),
// "seconds" the time it took; "source" says where the values came from ("file"
// and "sha256" null without --from).

#include "cli_engine/cli_request.h"
#include "cli_engine/port_result.h"
#include "link/port_identity.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace quorvex::cli {

// What every line of one run carries besides its unit's own.
struct RecordSource {
    std::string programVersion;
    std::string station;           // --station, else the host name
    std::string fromFile;          // --from as an absolute path; empty without one
    std::string fromSha256;        // the digest of its bytes
    std::vector<FieldSetting> set; // --set, in the order given
};

// The unit's own.
struct UnitFacts {
    std::chrono::system_clock::time_point at;
    int unit = 1;       // its number on its port in this run
    double seconds = 0; // the time it took
    AdapterIdentity adapter;
    std::vector<FieldSetting> requested; // empty for a read
};

class ProvisioningLog {
public:
    ProvisioningLog() = default;
    ~ProvisioningLog();
    ProvisioningLog(const ProvisioningLog &) = delete;
    ProvisioningLog &operator=(const ProvisioningLog &) = delete;

    // Opens (creates, mode 0644) `path` for appending: a regular file only,
    // reached through no link that another user put in a folder anyone may
    // write to (the kernel's protected-links rule), not another user's file
    // there, and not a file that nobody may write to; then checks that a line
    // can go to the disk (not a read-only or full file system). False with
    // `error` worded for stderr.
    bool open(const std::string &path, std::string &error);
    bool isOpen() const { return fd_ >= 0; }
    // One line, whole, on the disk before it returns; safe from several
    // threads. False, with `error`, when it did not get there; a part that
    // did is taken back.
    bool append(const nlohmann::json &entry, std::string &error);

private:
    int fd_ = -1;
};

// "2026-12-21T06:43:44.123Z".
std::string utcTimeText(std::chrono::system_clock::time_point at);

// The record of one port's run.
nlohmann::json logEntry(const RecordSource &source, const UnitFacts &unit, const PortResult &result);

// "the record units.jsonl could not be written (No space left on device); the
// unit's line, which it lacks: {...}": the line itself goes to stderr instead.
std::string recordFailureMessage(const std::string &path, const std::string &why, const nlohmann::json &line);

// The tokens for a result's "status" and "error".
const char *statusToken(const PortResult &result);
nlohmann::json errorToken(const PortResult &result);

// The platform's part (provisioning_log_posix.cpp, _win.cpp): -1 on failure,
// with `error` worded for stderr.
int openAppending(const std::string &path, std::string &error);
// Whether a line can reach the disk now (the file system writable, room on it).
bool checkWritable(int fd, std::string &error);
// The whole of `bytes` in one write, then flushed to the disk.
bool writeWholeAndFlush(int fd, const std::string &bytes, std::string &error);
void closeAppending(int fd);
// This computer's name; empty when the system does not say.
std::string hostName();

} // namespace quorvex::cli
