#include "cli/port_session.h"

#include "cli/cli_fields.h"
#include "cli/exit_codes.h"
#include "protocol/device_session.h"
#include "protocol/exchange.h"
#include "protocol/messages.h"
#include "protocol/parameter_exchanges.h"
#include "protocol/parameter_record.h"
#include "protocol/parameter_rules.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace quorvex::cli {

namespace {

std::string openFailure(const SerialPortService &port)
{
    if (port.lastOpenLackedRights())
        return "no rights to open the port; add your user to the dialout group "
               "(sudo adduser $USER dialout) and log in again";
    switch (port.lastOpenError()) {
    case PortOpenError::NotFound:
        return "the port is absent (unplugged, or no such device)";
    case PortOpenError::Busy:
        return "the port is held by another program (a serial terminal, the quorvex window?); "
               "close it and try again";
    default:
        // The number the program has always shown for a refused line setting.
        return "the port could not be opened (serial port error 10)";
    }
}

// A reopen before one of the exchanges failed: the port went away mid-session.
bool reopenFailed(DeviceSession &session)
{
    const std::vector<std::string> &messages = session.surface().messages();
    return std::find(messages.begin(), messages.end(), message::portReopenFailed) != messages.end();
}

std::array<std::string, kParameterCount> textsOf(const ParameterForm &form)
{
    const std::vector<std::string> texts = parameterTexts(form);
    std::array<std::string, kParameterCount> out;
    for (std::size_t field = 0; field < out.size() && field < texts.size(); ++field)
        out[field] = texts[field];
    return out;
}

// A complete parameter reply: the prefix and all ten fields.
bool isCompleteParameterReply(const std::string &reply)
{
    return isParameterReply(reply) && parameterFields(reply).size() >= std::size_t(kParameterCount);
}

void applySettings(ParameterForm &form, const std::vector<FieldSetting> &settings)
{
    for (const FieldSetting &setting : settings) {
        if (const std::vector<std::string> *table = itemTableOf(setting.field))
            form.selectItem(setting.field, tableIndexIn(*table, setting.value));
        else
            form.writeText(setting.field, setting.value);
    }
}

// "timeout: wrote 500, reads 1000; com2.parity: wrote odd, reads none", or empty.
std::string differences(const std::array<std::string, kParameterCount> &written,
                        const std::array<std::string, kParameterCount> &readBack)
{
    std::string out;
    for (std::size_t field = 0; field < written.size(); ++field) {
        const std::string w = shownText(written[field]);
        const std::string r = shownText(readBack[field]);
        if (w != r)
            out += (out.empty() ? "" : "; ") + kFieldNames[field] + ": wrote " + w + ", reads " + r;
    }
    return out;
}

void fail(PortResult &result, int code, const std::string &error)
{
    result.exitCode = code;
    result.error = error;
}

// An exchange after the connect came to nothing: the port went away at its
// reopen, or else the device kept silent (`silence` says what it did not do).
void failExchange(PortResult &result, DeviceSession &session, const std::string &silence)
{
    if (reopenFailed(session))
        fail(result, kExitPortNotOpened, "the port went away: " + openFailure(session.port()));
    else
        fail(result, kExitNoSettingsMode, silence);
}

// The wait in seconds as the messages give it: at most six digits ("1.5", "86400").
std::string secondsText(int ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", ms / 1000.0);
    return text;
}

// The result of a connect that did not get the device into settings mode.
void failConnect(PortResult &result, ConnectResult connect, DeviceSession &session, const SessionJob &job)
{
    if (connect == ConnectResult::OpenFailed) {
        fail(result, kExitPortNotOpened, openFailure(session.port()));
        return;
    }
    const std::string within = job.waitMs > 0 ? " within " + secondsText(job.waitMs) + " s" : std::string();
    if (connect == ConnectResult::Refused && !reopenFailed(session)) {
        fail(result, kExitNoSettingsMode, "the device refused settings mode" + within);
        return;
    }
    failExchange(result, session,
                 "the device did not answer" + within
                     + " (it enters settings mode only in its first 5 s after power-on; --wait SECONDS waits for that)");
}

void runRead(PortResult &result, DeviceSession &session)
{
    if (!isCompleteParameterReply(session.surface().replyText())) {
        fail(result, kExitNoSettingsMode, "the device did not report its ten parameters");
        return;
    }
    result.hasParameters = true;
    result.parameters = textsOf(session.form());
}

void runWrite(PortResult &result, DeviceSession &session, const SessionJob &job)
{
    // The set line carries all ten fields: unless all are given, the device's
    // own values must be known.
    if (job.settings.size() < std::size_t(kParameterCount) && !isCompleteParameterReply(session.surface().replyText())) {
        fail(result, kExitNoSettingsMode, "the device did not report its ten parameters, so no set line could be built");
        return;
    }
    applySettings(session.form(), job.settings);
    const std::array<std::string, kParameterCount> written = textsOf(session.form());
    if (!session.writeParameters()) {
        failExchange(result, session, "the device did not answer the set line");
        return;
    }
    // Read back into a form of its own, so a field the reply lacks cannot pass
    // for the value just written.
    MemoryParameterForm readBack;
    const std::optional<std::string> reply = exchangeQuery(session.link(), readBack);
    if (!reply || !isCompleteParameterReply(*reply)) {
        failExchange(result, session, "the device did not report its parameters after the set line");
        return;
    }
    result.hasParameters = true;
    result.parameters = textsOf(readBack);
    const std::string differ = differences(written, result.parameters);
    if (!differ.empty())
        fail(result, kExitVerifyFailed, "read back differs from what was written: " + differ);
}

void runSend(PortResult &result, DeviceSession &session, const SessionJob &job)
{
    session.sendFreeLine(job.text);
    if (reopenFailed(session)) {
        failExchange(result, session, {});
        return;
    }
    // No frame can have been published since the send (that takes this thread's
    // own queue, which only its waits run), so what comes now answers the line.
    session.state().frameReady = 0;
    const int polls = (job.replyMs + kReplyPollMs - 1) / kReplyPollMs;
    if (polls == 0)
        return;
    const std::optional<std::string> reply = awaitReply(session.link(), polls);
    if (!reply) {
        fail(result, kExitNoSettingsMode, "no reply within " + std::to_string(job.replyMs) + " ms");
        return;
    }
    result.hasReply = true;
    result.reply = *reply;
}

} // namespace

PortResult runPortSession(const SessionJob &job, const std::function<void(bool)> &waiting)
{
    using Clock = std::chrono::steady_clock;
    PortResult result;
    result.port = job.port;
    result.path = job.path;

    DeviceSession session;
    session.setPortNumber(job.portNumber);
    const Clock::time_point startedAt = Clock::now();
    EnterAgain enterAgain;
    if (job.waitMs > 0) {
        if (waiting)
            waiting(true);
        // Again while the time lasts; a port that went away will not come back by waiting.
        enterAgain = [&](int) {
            return !reopenFailed(session) && Clock::now() - startedAt < std::chrono::milliseconds(job.waitMs);
        };
    }
    const ConnectResult connect = session.connect(enterAgain);
    if (job.waitMs > 0 && waiting)
        waiting(false);
    if (connect != ConnectResult::Accepted) {
        failConnect(result, connect, session, job);
        return result;
    }
    result.version = session.surface().version();

    switch (job.command) {
    case Command::Read:
        runRead(result, session);
        break;
    case Command::Write:
        runWrite(result, session, job);
        break;
    case Command::Send:
        // The window's send leaves the link up: the device stays in settings mode.
        runSend(result, session, job);
        return result;
    default:
        break;
    }
    // Whatever came of the command, the device goes back to its normal work.
    session.disconnect();
    return result;
}

} // namespace quorvex::cli
