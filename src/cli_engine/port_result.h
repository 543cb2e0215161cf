#pragma once
// What one port's session gives back, and how results are shown: a readable
// table, or JSON in the shape {"port", "path", "version", "parameters"} (write
// --from takes that shape back). Texts from the device are GBK bytes; they
// become UTF-8 only here, to be shown, with the line end of a reply left out.

#include "cli_engine/unit_status.h"
#include "protocol/parameter_rules.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace quorvex::cli {

// write: a set line whose read-back differed, sent again under --retries.
struct WriteTry {
    std::string setReply;                               // GBK, as the device answered
    std::array<std::string, kParameterCount> readBack; // as the parameter form holds them (GBK)
    std::string differences;                            // "timeout: wrote 500, reads 1000"
};

struct PortResult {
    std::string port; // as the user wrote it; the listed COM name when no --port was given
    std::string path; // the device path; empty when the port was not found
    // What came of it, and its message (setStatus keeps the two together);
    // `error` is empty on success. The exit code is the front's (exitCodeOf).
    UnitStatus status = UnitStatus::Done;
    int signal = 0; // Interrupted: the signal's number
    std::string error;
    std::string version; // GBK, as the device sent it
    bool hasParameters = false;
    std::array<std::string, kParameterCount> parameters; // as the parameter form holds them (GBK)
    // The same fields as the device wrote them (GBK); shown beside a parsed value that differs.
    bool hasDeviceFields = false;
    std::array<std::string, kParameterCount> deviceFields;
    bool hasReply = false;
    std::string reply; // send: the reply frame (GBK)
    // write: the device's fields before the set line (GBK), for the provisioning record.
    bool hasBefore = false;
    std::array<std::string, kParameterCount> before;
    // write: the device's answer to the set line (GBK), when one came.
    bool hasSetReply = false;
    std::string setReply;
    // write: how many set lines were sent, and those before the last whose read-back differed.
    int tries = 0;
    std::vector<WriteTry> differingTries;
};

// Sets the status and its message (unit_status.h).
void setStatus(PortResult &result, UnitStatus status, const std::string &detail = {});
// The table's exit code of the result's status; an interrupted one's is its signal's.
int exitCodeOf(const PortResult &result);

// Whether the values reached the device: the set line was answered, and not with a refusal.
bool valuesWritten(const PortResult &result);

// A device text for showing: decoded from GBK, the trailing CR and LF left out.
std::string shownText(const std::string &bytes);

// A text for the terminal (UTF-8) with its control characters, and any byte
// that begins no UTF-8, written as \xNN, so that a text from the device or the
// command line cannot move the cursor, clear or retitle the terminal.
std::string escapedControls(const std::string &utf8);

// The device's own text of `field` (UTF-8) when it differs from the parsed one.
std::optional<std::string> deviceTextBeside(const PortResult &result, int field);

// {"port", "path", "exit", "error", "version", "parameters": {FIELD: text},
// "raw": {FIELD: text}}: "exit" always (0 on success), "error" null on
// success, "raw" only for the fields whose device text differs from the
// parsed one, "version" and "parameters" when the device gave them.
nlohmann::json resultJson(const PortResult &result);
// Always one array, one object a port, in the order the ports were given.
std::string resultsJson(const std::vector<PortResult> &results);

// The version and the ten parameters, one field a line, under a head line
// naming the port; a failed session gives its port and error.
std::string resultTable(const PortResult &result);

// "3 ports: 2 done, 1 failed (COM5: exit 4)".
std::string summaryLine(const std::vector<PortResult> &results);

int worstExitCode(const std::vector<PortResult> &results);

// How many columns `text` (UTF-8) takes when names are lined up: one a
// character, two for one beyond the Basic Multilingual Plane.
std::size_t columnsOf(const std::string &text);
// `text` followed by spaces up to `columns`.
std::string leftJustified(const std::string &text, std::size_t columns);

} // namespace quorvex::cli
