#pragma once
// The command line of quorvex-cli, parsed and checked before anything touches
// a port: which command, which ports, the values to write (each one checked
// against the protocol's tables), the text to send.
//
//   quorvex-cli ports [--json]
//   quorvex-cli read  [--port P]... [--wait SECONDS] [--json] [--trace]
//   quorvex-cli write [--port P]... [--wait SECONDS] [--set FIELD=VALUE]... [--from FILE] [--retries N]
//                     [--json] [--dry-run] [--trace]
//   quorvex-cli send  [--port P] [--wait SECONDS] [--reply-ms N] [--json] [--trace] TEXT
//   quorvex-cli --help | --version
//
// Options take their value as the next argument or after "=" (--port=COM3);
// "--" ends the options, so a TEXT may begin with a dash. Only words that begin
// with "--" are options, and the short forms -p (--port), -j (--json) and -w
// (--wait), which take their value as the next argument: any other "-x" is an
// argument like any other.

#include "cli_engine/cli_request.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvex::cli {

constexpr int kMaxWaitSeconds = 86400;
constexpr int kMaxReplyMs = 600000;
constexpr int kMaxRetries = 10;

struct ParsedRequest {
    std::optional<Request> request;
    std::string error; // a usage error, worded for stderr; empty with a request
};

// `args` without the program's name, in UTF-8 as the terminal gave them. TEXT
// is converted to GBK here and refused when GBK has no bytes for one of its
// characters (or when it is no UTF-8 at all).
ParsedRequest parseRequest(const std::vector<std::string> &args);

// --set FIELD=VALUE, checked: the field known, the value allowed for it.
std::optional<FieldSetting> parseSetting(const std::string &text, std::string &error);

} // namespace quorvex::cli
