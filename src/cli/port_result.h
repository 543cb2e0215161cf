#pragma once
// What one port's session gives back, and how results are shown: a readable
// table, or JSON in the shape {"port", "path", "version", "parameters"} (write
// --from takes that shape back). Texts from the device are GBK bytes; they
// become UTF-8 only here, to be shown, with the line end of a reply left out.

#include "protocol/parameter_rules.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <vector>

namespace quorvex::cli {

struct PortResult {
    std::string port; // the COM name as the port list shows it, or the name given
    std::string path; // the device path; empty when the port was not found
    int exitCode = 0;
    std::string error; // why the session failed; empty when it did not
    std::string version; // GBK, as the device sent it
    bool hasParameters = false;
    std::array<std::string, kParameterCount> parameters; // as the parameter form holds them (GBK)
    bool hasReply = false;
    std::string reply; // send: the reply frame (GBK)
};

// A device text for showing: decoded from GBK, the trailing CR and LF left out.
std::string shownText(const std::string &bytes);

// {"port", "path", "version", "parameters": {FIELD: text}}; a failed session
// gives {"port", "path", "error", "exit"} instead.
nlohmann::json resultJson(const PortResult &result);
// One object for a single port, an array for several.
std::string resultsJson(const std::vector<PortResult> &results, bool severalPorts);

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
