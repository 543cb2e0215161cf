#pragma once
// What became of one port's session, as a closed set: every message a session
// ends with and every "status" of the provisioning record come from the one
// table in unit_status.cpp, so the output and the record cannot disagree. A
// status has one token (the record's), one exit code and one message; the
// message may take a detail (the reply, the fields that differ, the seconds),
// in place of "{}" or after its end.

#include <span>
#include <string>
#include <string_view>

namespace quorvex::cli {

enum class UnitStatus {
    Done,
    AlreadySet,             // the unit held the values already: nothing was written
    NoPortListed,           // no port at all to take the first of
    NoSuchPort,             // no port by the name given
    PortAbsent,             // the open found no device
    PortBusy,               // another program holds it
    NoRights,               // this user may not open it
    PortNotOpened,          // the line settings were refused (the system's error as the detail)
    PortGone,               // it went away during the session, before anything was written
    RefusedSettingsMode,    // the enter-settings line was answered with a refusal
    NoSettingsMode,         // the enter-settings line got no answer
    CutReply,               // a reply ended before its line end
    NoParameters,           // the query got no ten parameters
    BadField,               // a field the device reported is no value of that field
    NoAnswerToSet,          // the set line got no answer
    SetRefused,             // the set line was answered with "set error"
    GoneBeforeReadBack,     // the set line was taken, then the port went away: written, not verified
    NoReadBack,             // the set line was taken, the read-back got no answer: written, not verified
    VerifyFailed,           // the read-back differs from what was written
    GoneBeforeWorkingLine,  // written and verified, but the working line could not go out
    NoReply,                // send: no reply within --reply-ms
    Interrupted,            // a signal ended the session (its exit code is the signal's)
};

struct UnitStatusInfo {
    UnitStatus status;
    const char *token; // the record's "status"
    int exitCode;      // 0 for the successes; Interrupted's is the signal's (kExitBySignal here)
    const char *text;  // the message, "{}" where a detail goes
};

// Interrupted's exit code in the table: 128 and the signal's number.
constexpr int kExitBySignal = 128;

// Every status in the order of the enum.
std::span<const UnitStatusInfo> unitStatuses();
const UnitStatusInfo &infoOf(UnitStatus status);
const char *tokenOf(UnitStatus status);
// The status of a record's token; false when it names none.
bool statusOfToken(std::string_view token, UnitStatus &status);

// Done and AlreadySet: the unit holds the values.
inline bool succeeded(UnitStatus status) { return status == UnitStatus::Done || status == UnitStatus::AlreadySet; }

// The message of `status` with `detail` in its place ("the device refused the
// set line: +++@@@AAA=set error"); without "{}" the detail is appended.
std::string statusMessage(UnitStatus status, const std::string &detail = {});

} // namespace quorvex::cli
