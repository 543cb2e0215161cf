#pragma once
// What one run of quorvex-cli is asked to do, every value already checked:
// which command, which ports, the values to write, the text to send.

#include <string>
#include <vector>

namespace quorvex::cli {

enum class Command { Ports, Read, Write, Send, Station, Report, Help, Version };

struct FieldSetting {
    int field = -1;
    std::string value; // checked, as it goes out in the set line
    bool operator==(const FieldSetting &) const = default;
};

struct Request {
    Command command = Command::Help;
    std::vector<std::string> ports;     // as given, in order; empty: the first listed port
    int waitMs = 0;                     // 0: one enter-settings attempt
    std::vector<FieldSetting> settings; // --set, in the order given
    std::string fromFile;               // --from, read later (parameter_file.h)
    std::string logFile;                // --log: the provisioning record (provisioning_log.h)
    std::string station;                // --station: the record's station name; empty: the host name
    bool json = false;
    bool dryRun = false; // write: check, print the set line, open no port
    bool trace = false;  // every line sent and received, timed, on stderr
    int replyMs = 2000;
    int retries = 0; // write, station: set lines sent again after a read-back that differs
    std::string text; // send: the line without its CR LF, in GBK
    std::vector<std::string> records; // report: the record files, in order
    bool csv = false;                 // report: one row a unit instead of the summary
};

} // namespace quorvex::cli
