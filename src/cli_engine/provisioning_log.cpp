/*
 * Turns the outcome of one port's run into a JSON entry and appends it as a line to a file that
 * several threads may share. An entry is built from three sources: what the whole run has in
 * common, the facts of the unit, and the session's result. Building it touches no file, so the
 * same entry can still be worded for stderr when the append fails. The log object holds only a
 * descriptor, which must be opened before any append, and the platform functions do the actual
 * file work.
 */
#include "cli_engine/provisioning_log.h"

#include "cli_engine/cli_fields.h"
#include "cli_engine/exit_codes.h"

#include <cmath>
#include <ctime>
#include <mutex>

namespace quorvex::cli {

namespace {

// Lines from several sessions' threads go out one at a time.
std::mutex &appendLock()
{
    // One lock for the whole process, not one per log, so two logs on the same file also take
    // turns. A function-local static is initialised once even when threads race to the first call.
    static std::mutex lock;
    return lock;
}

nlohmann::json fieldsJson(const std::array<std::string, kParameterCount> &fields)
{
    nlohmann::json object = nlohmann::json::object();
    for (std::size_t field = 0; field < fields.size(); ++field)
        object[kFieldNames[field]] = shownText(fields[field]);
    return object;
}

} // namespace

ProvisioningLog::~ProvisioningLog()
{
    if (fd_ >= 0)
        closeAppending(fd_);
}

// The check runs before any unit is handled, so a record that cannot take a line is refused at the
// start.
bool ProvisioningLog::open(const std::string &path, std::string &error)
{
    fd_ = openAppending(path, error);
    if (fd_ < 0)
        return false;
    std::string why;
    if (!checkWritable(fd_, why)) {
        error = "the record " + path + " cannot be written: " + why;
        closeAppending(fd_);
        // Back to -1, so that isOpen() is false and the destructor does not close the same number
        // a second time.
        fd_ = -1;
        return false;
    }
    return true;
}

// The compact dump escapes line breaks inside strings, so the only raw newline is the one added at
// the end and an entry stays one line.
bool ProvisioningLog::append(const nlohmann::json &entry, std::string &error)
{
    if (fd_ < 0) {
        error = "the record is not open";
        return false;
    }
    // Texts from the device are valid UTF-8 by now; anything else is replaced, never fatal.
    const std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // Held through the flush as well as the write: on POSIX a failed line is cut off the end of
    // the file, which must not meet another thread's line there.
    std::lock_guard guard(appendLock());
    return writeWholeAndFlush(fd_, line, error);
}

std::string recordFailureMessage(const std::string &path, const std::string &why, const nlohmann::json &line)
{
    return "the record " + path + " could not be written (" + why + "); the unit's line, which it lacks: "
         + line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string utcTimeText(std::chrono::system_clock::time_point at)
{
    using namespace std::chrono;
    // Splits one count into both parts: 1500 ms gives second 1 and, from the remainder, ".500".
    const auto ms = duration_cast<milliseconds>(at.time_since_epoch()).count();
    const std::time_t seconds = std::time_t(ms / 1000);
    std::tm utc {};
#ifdef _WIN32
    // The two platforms take these arguments in opposite order.
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(ms % 1000));
    return text;
}

const char *statusToken(const PortResult &result)
{
    return tokenOf(result.status);
}

// Decided by the exit code, not the status, so "error" is null exactly when the entry's "exit" is
// kExitDone.
nlohmann::json errorToken(const PortResult &result)
{
    if (exitCodeOf(result) == kExitDone)
        return nullptr;
    return statusToken(result);
}

nlohmann::json logEntry(const RecordSource &source, const UnitFacts &unit, const PortResult &result)
{
    const AdapterIdentity &adapter = unit.adapter;
    const std::vector<FieldSetting> &requested = unit.requested;
    nlohmann::json adapterJson = nlohmann::json::object();
    // An empty text becomes null, so the key is present even when the adapter did not give the
    // value.
    const auto put = [&](const char *key, const std::string &value) {
        adapterJson[key] = value.empty() ? nlohmann::json(nullptr) : nlohmann::json(value);
    };
    put("usb", usbIdText(adapter));
    put("serial", adapter.serialNumber);
    put("location", adapter.usbLocation);
    put("byId", adapter.byIdPath);
    // Starts as an object, so a read records {} and not null. A field given twice keeps its last
    // value.
    nlohmann::json requestedJson = nlohmann::json::object();
    for (const FieldSetting &setting : requested)
        requestedJson[kFieldNames[std::size_t(setting.field)]] = shownText(setting.value);
    nlohmann::json entry = {
        {"time", utcTimeText(unit.at)},
        {"port", result.port},
        {"path", result.path},
        {"adapter", adapterJson},
        {"version", result.version.empty() ? nlohmann::json(nullptr) : nlohmann::json(shownText(result.version))},
        {"before", result.hasBefore ? fieldsJson(result.before) : nlohmann::json(nullptr)},
        {"requested", requestedJson},
        {"readBack", result.hasParameters ? fieldsJson(result.parameters) : nlohmann::json(nullptr)},
        {"exit", exitCodeOf(result)},
        {"status", statusToken(result)},
        {"error", errorToken(result)},
        {"setReply", result.hasSetReply ? nlohmann::json(shownText(result.setReply)) : nlohmann::json(nullptr)},
    };
    // Milliseconds are as fine as the station's clock reads a unit.
    entry["unit"] = unit.unit;
    // Rounded to whole milliseconds: 1.23456 becomes 1235, then 1.235.
    entry["seconds"] = double(std::lround(unit.seconds * 1000)) / 1000;
    entry["programVersion"] = source.programVersion;
    entry["station"] = source.station.empty() ? nlohmann::json(nullptr) : nlohmann::json(source.station);
    nlohmann::json set = nlohmann::json::object();
    for (const FieldSetting &setting : source.set)
        set[kFieldNames[std::size_t(setting.field)]] = shownText(setting.value);
    // The digest depends on the file name being there, so the two are null together.
    entry["source"] = {
        {"file", source.fromFile.empty() ? nlohmann::json(nullptr) : nlohmann::json(source.fromFile)},
        {"sha256", source.fromFile.empty() ? nlohmann::json(nullptr) : nlohmann::json(source.fromSha256)},
        {"set", set},
    };
    // A read gets none of the keys below, so their presence marks a write.
    if (!requested.empty()) {
        // Written: the device took the set line; verified: the read-back matched it.
        const UnitStatus status = result.status;
        entry["written"] = valuesWritten(result);
        entry["verified"] = status == UnitStatus::Done || status == UnitStatus::GoneBeforeWorkingLine
                         || status == UnitStatus::AlreadySet;
        // The set lines sent (0 when none went out), and each earlier one whose
        // read-back differed, sent again under --retries.
        entry["try"] = result.tries;
        nlohmann::json tries = nlohmann::json::array();
        // Tries count from 1: two differing read-backs are listed as 1 and 2.
        for (std::size_t i = 0; i < result.differingTries.size(); ++i) {
            const WriteTry &earlier = result.differingTries[i];
            tries.push_back({{"try", i + 1},
                             {"setReply", shownText(earlier.setReply)},
                             {"readBack", fieldsJson(earlier.readBack)},
                             {"differs", earlier.differences}});
        }
        entry["retried"] = std::move(tries);
    }
    // A read reports what it found as "before" too: nothing was changed.
    if (!result.hasBefore && result.hasParameters && requested.empty())
        entry["before"] = fieldsJson(result.parameters);
    return entry;
}

} // namespace quorvex::cli
