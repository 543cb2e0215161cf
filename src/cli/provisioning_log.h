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
//    "status": "done", "error": null, "setReply": "set ok", "written": true, "verified": true}
//
// "status" is a token of unit_status.h, always; "error" the same token on a
// failure, null on success. "written" and "verified" (only for a write) say
// whether the device took the set line and whether the read-back matched.
// "before", "readBack" and "setReply" are null where the run did not get that far.

#include "cli/cli_request.h"
#include "cli/port_result.h"
#include "link/port_identity.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace quorvex::cli {

class ProvisioningLog {
public:
    ProvisioningLog() = default;
    ~ProvisioningLog();
    ProvisioningLog(const ProvisioningLog &) = delete;
    ProvisioningLog &operator=(const ProvisioningLog &) = delete;

    // Opens (creates) `path` for appending; false with `error` worded for stderr.
    bool open(const std::string &path, std::string &error);
    bool isOpen() const { return fd_ >= 0; }
    // One line, whole, on the disk before it returns; safe from several threads.
    bool append(const nlohmann::json &entry);

private:
    int fd_ = -1;
};

// "2026-12-21T06:43:44.123Z".
std::string utcTimeText(std::chrono::system_clock::time_point at);

// The record of one port's run.
nlohmann::json logEntry(std::chrono::system_clock::time_point at, const PortResult &result,
                        const AdapterIdentity &adapter, const std::vector<FieldSetting> &requested);

// The tokens for a result's "status" and "error".
const char *statusToken(const PortResult &result);
nlohmann::json errorToken(const PortResult &result);

// The platform's part (provisioning_log_posix.cpp, _win.cpp): -1 on failure.
int openAppending(const std::string &path, std::string &error);
// The whole of `bytes` in one write, then flushed to the disk.
bool writeWholeAndFlush(int fd, const std::string &bytes);
void closeAppending(int fd);

} // namespace quorvex::cli
