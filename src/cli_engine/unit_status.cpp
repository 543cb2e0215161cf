/*
 * Keeps one constant table that ties each session outcome to its token, exit code and message, and
 * answers lookups in it. Going from a status to its row is a plain array index, so the rows must
 * stand in the enum's order, which is checked at compile time. Going from a token back to a status
 * is a linear search. Messages are made by putting a detail into the row's text, and nothing here
 * changes after compilation, so any thread may call in.
 */
#include "cli_engine/unit_status.h"

#include "cli_engine/exit_codes.h"

#include <array>

namespace quorvex::cli {

namespace {

// The array's size is deduced from the rows, so a new status needs its row at the same position as
// its enumerator. Where a text has no "{}", the detail lands directly behind its last character.
constexpr std::array kStatuses = {
    UnitStatusInfo {UnitStatus::Done, "done", kExitDone, "ok"},
    UnitStatusInfo {UnitStatus::AlreadySet, "already-set", kExitDone, "already holds the values; nothing written"},
    UnitStatusInfo {UnitStatus::NoPortListed, "no-port-listed", kExitPortNotOpened,
                    "no serial port is present (quorvex-cli ports lists them)"},
    UnitStatusInfo {UnitStatus::NoSuchPort, "no-such-port", kExitPortNotOpened,
                    "no port {} is present (quorvex-cli ports lists them)"},
    UnitStatusInfo {UnitStatus::PortAbsent, "port-absent", kExitPortNotOpened,
                    "the port is absent (unplugged, or no such device)"},
    UnitStatusInfo {UnitStatus::PortBusy, "port-busy", kExitPortNotOpened,
                    "the port is held by another program (a serial terminal, the quorvex window?); close it and try again"},
    UnitStatusInfo {UnitStatus::NoRights, "no-rights", kExitPortNotOpened,
                    "no rights to open the port; add your user to the dialout group "
                    "(sudo adduser $USER dialout) and log in again"},
    UnitStatusInfo {UnitStatus::PortNotOpened, "port-not-opened", kExitPortNotOpened,
                    "the port could not be opened (its line settings were refused{})"},
    UnitStatusInfo {UnitStatus::PortGone, "port-gone", kExitPortNotOpened, "the port went away: {}"},
    UnitStatusInfo {UnitStatus::RefusedSettingsMode, "refused-settings-mode", kExitNoSettingsMode,
                    "the device refused settings mode{}"},
    UnitStatusInfo {UnitStatus::NoSettingsMode, "no-settings-mode", kExitNoSettingsMode,
                    "the device did not answer{} (it enters settings mode only in its first 5 s after power-on; "
                    "--wait SECONDS waits for that)"},
    UnitStatusInfo {UnitStatus::CutReply, "cut-reply", kExitCutReply,
                    "the device's reply was cut before its line end{}"},
    UnitStatusInfo {UnitStatus::NoParameters, "no-parameters", kExitNoSettingsMode,
                    "the device did not report its ten parameters{}"},
    UnitStatusInfo {UnitStatus::BadField, "bad-field", kExitNoSettingsMode,
                    "the device reported {}, which is no value of that field"},
    UnitStatusInfo {UnitStatus::NoAnswerToSet, "no-answer-to-set", kExitNoSettingsMode,
                    "the device did not answer the set line"},
    UnitStatusInfo {UnitStatus::SetRefused, "set-refused", kExitNoSettingsMode, "the device refused the set line: {}"},
    UnitStatusInfo {UnitStatus::GoneBeforeReadBack, "gone-before-read-back", kExitPortNotOpened,
                    "the port went away after the device took the set line ({}): written, not verified"},
    UnitStatusInfo {UnitStatus::NoReadBack, "no-read-back", kExitNoSettingsMode,
                    "the device did not report its parameters after it took the set line ({}): written, not verified"},
    UnitStatusInfo {UnitStatus::VerifyFailed, "verify-failed", kExitVerifyFailed,
                    "read back differs from what was written: {}"},
    UnitStatusInfo {UnitStatus::GoneBeforeWorkingLine, "gone-before-working-line", kExitPortNotOpened,
                    "the port went away before the working line: {}"},
    UnitStatusInfo {UnitStatus::NoReply, "no-reply", kExitNoSettingsMode, "no reply within {} ms"},
    UnitStatusInfo {UnitStatus::Interrupted, "interrupted", kExitBySignal, "interrupted by {}"},
};

// The table is in the enum's order, which infoOf relies on.
constexpr bool inEnumOrder()
{
    // Finds rows that are swapped, doubled or left out in the middle: NoSuchPort has the value 3,
    // so its row must be at index 3.
    for (std::size_t i = 0; i < kStatuses.size(); ++i) {
        if (std::size_t(kStatuses[i].status) != i)
            return false;
    }
    // Finds rows missing at the end, which the loop cannot see. Interrupted is 21, so 22 rows are
    // required; an enumerator added behind it has to take its place in this line.
    return std::size_t(UnitStatus::Interrupted) + 1 == kStatuses.size();
}
static_assert(inEnumOrder(), "the status table follows the enum");

} // namespace

std::span<const UnitStatusInfo> unitStatuses() { return kStatuses; }

// There is no bounds check: the status must be a real enumerator, since a number cast from
// elsewhere could index past the table.
const UnitStatusInfo &infoOf(UnitStatus status) { return kStatuses[std::size_t(status)]; }

const char *tokenOf(UnitStatus status) { return infoOf(status).token; }

// The match is exact, including case. On false, `status` keeps the value the caller gave it.
bool statusOfToken(std::string_view token, UnitStatus &status)
{
    for (const UnitStatusInfo &info : kStatuses) {
        if (token == info.token) {
            status = info.status;
            return true;
        }
    }
    return false;
}

// Only the first "{}" is replaced, and a "{}" inside the detail stays as it is. NoReply with "500"
// gives "no reply within 500 ms"; an empty detail just removes the placeholder. An appended detail
// must bring its own separator, such as a leading space or colon.
std::string statusMessage(UnitStatus status, const std::string &detail)
{
    std::string text = infoOf(status).text;
    const std::size_t slot = text.find("{}");
    if (slot == std::string::npos)
        return text + detail;
    return text.replace(slot, 2, detail);
}

} // namespace quorvex::cli
