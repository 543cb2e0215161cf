#include "cli_engine/port_session.h"

#include "cli_engine/cli_fields.h"
#include "cli_engine/device_fields.h"
#include "cli_engine/trace_lines.h"
#include "cli_engine/interrupts.h"
#include "link/port_selector.h"
#include "link/session_events.h"
#include "protocol/device_session.h"
#include "protocol/exchange.h"
#include "protocol/command_lines.h"
#include "protocol/parameter_exchanges.h"
#include "protocol/parameter_record.h"
#include "protocol/parameter_rules.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

namespace quorvex::cli {

namespace {

constexpr std::chrono::seconds kLookForPortAgain {1};
// After a signal: how long the working line's reply is waited for, in polls of 20 ms.
constexpr int kWorkingReplyPollsAfterSignal = 15;

// Why the port could not be opened.
UnitStatus openFailure(const SerialPortService &port)
{
    if (port.lastOpenLackedRights())
        return UnitStatus::NoRights;
    switch (port.lastOpenError()) {
    case PortOpenError::NotFound:
        return UnitStatus::PortAbsent;
    case PortOpenError::Busy:
        return UnitStatus::PortBusy;
    default:
        return UnitStatus::PortNotOpened;
    }
}

// The detail of openFailure's message: for refused line settings the system's
// own words and code, when a system call refused them.
std::string openFailureDetail(const SerialPortService &port)
{
    const PortOpenResult &open = port.lastOpen();
    if (open.error != PortOpenError::Settings || open.systemCode == 0)
        return {};
    return ": " + open.systemText + ", error " + std::to_string(open.systemCode);
}

std::string openFailureText(const SerialPortService &port)
{
    return statusMessage(openFailure(port), openFailureDetail(port));
}

// The port went away during the session: an exchange's reopen failed
// (`reopenFailed`), or the device is not there now. A device that vanishes in
// the middle of an exchange leaves only a missing (or cut) reply behind, so
// after a failed exchange the port is tried once more; an open sends nothing.
bool portGone(DeviceSession &session, bool reopenFailed)
{
    if (reopenFailed)
        return true;
    if (session.port().isOpen())
        return false;
    const bool gone = !session.port().open() && session.port().lastOpenError() == PortOpenError::NotFound;
    session.port().close();
    return gone;
}

std::array<std::string, kParameterCount> textsOf(const ParameterForm &form)
{
    const std::vector<std::string> texts = parameterTexts(form);
    std::array<std::string, kParameterCount> out;
    for (std::size_t field = 0; field < out.size() && field < texts.size(); ++field)
        out[field] = texts[field];
    return out;
}

// "timeout: wrote 500, reads 1000; com2.parity: wrote odd, reads none", or empty.
std::string differences(const std::array<std::string, kParameterCount> &written,
                        const std::array<std::string, kParameterCount> &readBack)
{
    std::string out;
    for (std::size_t field = 0; field < written.size(); ++field) {
        const std::string w = escapedControls(shownText(written[field]));
        const std::string r = escapedControls(shownText(readBack[field]));
        if (w != r)
            out += (out.empty() ? "" : "; ") + kFieldNames[field] + ": wrote " + w + ", reads " + r;
    }
    return out;
}

// An exchange after the connect came to nothing: the port went away at its
// reopen (`gone`, PortGone unless given), or else the device kept silent
// (`silence`, with `detail`).
void failExchange(PortResult &result, DeviceSession &session, ExchangeResult exchange, UnitStatus silence,
                  const std::string &detail = {}, UnitStatus gone = UnitStatus::PortGone)
{
    if (portGone(session, exchange == ExchangeResult::ReopenFailed))
        setStatus(result, gone, gone == UnitStatus::PortGone ? openFailureText(session.port()) : detail);
    else
        setStatus(result, silence, detail);
}

// The wait in seconds as the messages give it: at most six digits ("1.5", "86400").
std::string secondsText(int ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", ms / 1000.0);
    return text;
}

// A reply whose frame ended before its line end: its bytes stopped coming part
// way (every reply of the device ends with CR LF), and the rest came too late
// or not at all, so what it says is not known. No line is sent again for it.
bool isCutReply(const std::string &reply) { return !reply.empty() && !reply.ends_with(kLineEnd); }

// The frames shown since the last line went out: the first that ended before
// its line end, when one did. A reply split in two (the rest came after the
// silence that ends a frame) leaves its exchange with either part, and the
// part it took may be the rest, which ends with CR LF; a failed exchange
// asks here whether its reply was cut. One per session's thread.
struct CutWatch {
    std::string firstCut;
    void sent() { firstCut.clear(); }
    void shown(const std::string &frame)
    {
        if (firstCut.empty() && isCutReply(frame))
            firstCut = frame;
    }
};
thread_local CutWatch t_cutWatch;

// The cut part of the last line's reply (`reply` itself, or a part shown
// before it), or nothing.
std::string cutPartOf(const std::string &reply) { return isCutReply(reply) ? reply : t_cutWatch.firstCut; }

// " (the reply to the version line: V1.2)".
std::string cutDetail(const std::string &line, const std::string &reply)
{
    return " (the reply to the " + line + " line: " + escapedControls(shownText(reply)) + ")";
}

// The result of a connect that did not get the device into settings mode.
void failConnect(PortResult &result, ConnectResult connect, DeviceSession &session, const SessionJob &job)
{
    if (connect == ConnectResult::OpenFailed) {
        setStatus(result, openFailure(session.port()), openFailureDetail(session.port()));
        return;
    }
    const std::string within = job.waitMs > 0 ? " within " + secondsText(job.waitMs) + " s" : std::string();
    const ExchangeResult failed =
        connect == ConnectResult::ReopenFailed ? ExchangeResult::ReopenFailed : ExchangeResult::NoReply;
    if (portGone(session, failed == ExchangeResult::ReopenFailed)) {
        setStatus(result, UnitStatus::PortGone, openFailureText(session.port()));
        return;
    }
    // Not a refusal: the part that came lacks "setting", the rest may have held it.
    if (const std::string cut = cutPartOf(session.surface().replyText());
        connect == ConnectResult::Refused && !cut.empty()) {
        setStatus(result, UnitStatus::CutReply, cutDetail("enter-settings", cut));
        return;
    }
    if (connect == ConnectResult::Refused) {
        setStatus(result, UnitStatus::RefusedSettingsMode, within);
        return;
    }
    failExchange(result, session, failed, UnitStatus::NoSettingsMode, within);
}

// One parameter reply, read once: the fields as the device wrote them and as
// the window's rules read them come from the same bytes, so what is shown
// cannot be another reply's, and a field that no rule reads is an error, not
// an empty value.
struct ReadFields {
    DeviceFields device;
    std::array<std::string, kParameterCount> parameters;
};

std::optional<ReadFields> readFieldsOf(const std::string &reply, UnitStatus &failure, std::string &detail)
{
    // A cut reply may still hold ten fields, the last one short.
    if (isCutReply(reply)) {
        failure = UnitStatus::CutReply;
        detail = cutDetail("query", reply);
        return std::nullopt;
    }
    const std::optional<DeviceFields> device = deviceFieldsOf(reply);
    if (!device) {
        const std::string cut = cutPartOf(reply);
        failure = cut.empty() ? UnitStatus::NoParameters : UnitStatus::CutReply;
        detail = cut.empty() ? std::string() : cutDetail("query", cut);
        return std::nullopt;
    }
    MemoryParameterForm form;
    parseParameterReply(form, reply.substr(reply.find(kCommandPrefix)));
    ReadFields out {*device, textsOf(form)};
    for (std::size_t field = 0; field < out.parameters.size(); ++field) {
        if (out.parameters[field].empty()) {
            failure = UnitStatus::BadField;
            detail = kFieldNames[field] + " as \"" + escapedControls(shownText(out.device[field])) + "\"";
            return std::nullopt;
        }
    }
    return out;
}

void putReadFields(PortResult &result, const ReadFields &fields)
{
    result.hasParameters = true;
    result.parameters = fields.parameters;
    result.hasDeviceFields = true;
    result.deviceFields = fields.device;
}

void runRead(PortResult &result, DeviceSession &session)
{
    UnitStatus failure = UnitStatus::NoParameters;
    std::string detail;
    const Exchange &query = session.connectQuery();
    const std::optional<ReadFields> fields = readFieldsOf(query.replied() ? query.reply : std::string(), failure, detail);
    if (!fields) {
        failExchange(result, session, query.result, failure, detail);
        return;
    }
    putReadFields(result, *fields);
}

void runWrite(PortResult &result, DeviceSession &session, const SessionJob &job)
{
    // The set line carries all ten fields: a field not asked for goes back as
    // the device's own bytes, so it must have reported them, unless all ten are given.
    const Exchange &query = session.connectQuery();
    if (query.replied() && isCutReply(query.reply)) {
        failExchange(result, session, query.result, UnitStatus::CutReply, cutDetail("query", query.reply));
        return;
    }
    std::optional<DeviceFields> device = query.replied() ? deviceFieldsOf(query.reply) : std::nullopt;
    const bool reported = device.has_value();
    if (!device) {
        if (const std::string cut = cutPartOf(query.reply); !cut.empty()) {
            failExchange(result, session, query.result, UnitStatus::CutReply, cutDetail("query", cut));
            return;
        }
        if (job.settings.size() < std::size_t(kParameterCount)) {
            failExchange(result, session, query.result, UnitStatus::NoParameters, ", so no set line could be built");
            return;
        }
        device = DeviceFields {};
    }
    result.hasBefore = true;
    result.before = *device;
    const DeviceFields written = fieldsToWrite(*device, job.settings);
    // Compared as the read-back would be: a unit that would pass it already has nothing to be written.
    if (job.onlyIfDiffering && reported && differences(written, *device).empty()) {
        UnitStatus failure = UnitStatus::NoParameters;
        std::string detail;
        const std::optional<ReadFields> fields = readFieldsOf(query.reply, failure, detail);
        if (!fields) {
            failExchange(result, session, query.result, failure, detail);
            return;
        }
        putReadFields(result, *fields);
        setStatus(result, UnitStatus::AlreadySet);
        return;
    }
    // Under --retries a read-back that differs sends the set line again, in
    // the same settings mode (the same power-on); every try is kept.
    for (result.tries = 1;; ++result.tries) {
        if (job.onStep)
            job.onStep(SessionStep::Writing);
        // The window's set line reads the record out of its controls; here it is given.
        const Exchange set = session.exchange([&written] { return setLineOf({written.begin(), written.end()}); });
        if (!set.replied()) {
            const std::string cut = cutPartOf(set.reply);
            failExchange(result, session, set.result, cut.empty() ? UnitStatus::NoAnswerToSet : UnitStatus::CutReply,
                         cut.empty() ? std::string() : cutDetail("set", cut));
            return;
        }
        result.hasSetReply = true;
        result.setReply = set.reply;
        const std::string setReplyText = escapedControls(shownText(set.reply));
        if (isCutReply(set.reply)) {
            failExchange(result, session, set.result, UnitStatus::CutReply, cutDetail("set", set.reply));
            return;
        }
        if (isSetRefused(set.reply)) {
            setStatus(result, UnitStatus::SetRefused, setReplyText);
            return;
        }
        // Read back into a form of its own, so a field the reply lacks cannot pass
        // for the value just written.
        MemoryParameterForm readBack;
        if (job.onStep)
            job.onStep(SessionStep::Verifying);
        const Exchange reply = exchangeQuery(session.link(), readBack);
        UnitStatus failure = UnitStatus::NoParameters;
        std::string detail;
        const std::optional<ReadFields> readFields =
            reply.replied() ? readFieldsOf(reply.reply, failure, detail) : std::nullopt;
        if (!readFields) {
            // The device took the values: what is missing is their check (or a
            // field it reports that no rule reads).
            if (failure == UnitStatus::BadField || failure == UnitStatus::CutReply)
                failExchange(result, session, reply.result, failure, detail, UnitStatus::GoneBeforeReadBack);
            else
                failExchange(result, session, reply.result, UnitStatus::NoReadBack, setReplyText,
                             UnitStatus::GoneBeforeReadBack);
            return;
        }
        putReadFields(result, *readFields);
        const std::string differ = differences(written, readFields->device);
        if (differ.empty())
            return;
        if (result.tries > job.retries) {
            setStatus(result, UnitStatus::VerifyFailed,
                      differ + (result.tries > 1 ? " (" + std::to_string(result.tries) + " tries)" : std::string()));
            return;
        }
        result.differingTries.push_back({set.reply, readFields->parameters, differ});
    }
}

void runSend(PortResult &result, DeviceSession &session, const SessionJob &job)
{
    if (job.trace)
        traceLine(job.port, TraceDirection::Sent, job.text + kLineEnd);
    if (session.sendFreeLine(job.text) == ReopenResult::Failed) {
        failExchange(result, session, ExchangeResult::ReopenFailed, UnitStatus::PortGone);
        return;
    }
    // No frame can have been published since the send (that takes this thread's
    // own queue, which only its waits run), so what comes now answers the line.
    session.state().frameReady = 0;
    const int polls = (job.replyMs + kReplyPollMs - 1) / kReplyPollMs;
    if (polls == 0)
        return;
    const Exchange reply = awaitReply(session.link(), polls);
    if (!reply.replied()) {
        failExchange(result, session, reply.result, UnitStatus::NoReply, std::to_string(job.replyMs));
        return;
    }
    result.hasReply = true;
    result.reply = reply.reply;
}

// The session this thread runs, for a signal's posted work: it may run after
// the session is gone, and then finds none.
thread_local DeviceSession *t_endable = nullptr;

struct SessionEnding {
    bool interrupted = false; // a signal ended the session
    bool lineSent = false;    // a line went to the device: it may be in settings mode
    bool portAbsent = false;  // the connect failed because the port is not there (pulled, or not yet back)
};

// A signal ends the session's waits on its own thread, through its queue;
// afterwards `ending` says whether it came to that.
struct EndOnInterrupt {
    EndOnInterrupt(DeviceSession &session, SessionEnding &ending)
        : session_(session)
        , ending_(ending)
        , scope_([&events = SessionEvents::ofThisThread()] {
            events.post([] {
                if (t_endable)
                    t_endable->end();
            });
        })
    {
        t_endable = &session;
    }
    ~EndOnInterrupt()
    {
        t_endable = nullptr;
        ending_.interrupted = !session_.surface().alive();
        ending_.lineSent = !session_.surface().sendText().empty();
    }
    DeviceSession &session_;
    SessionEnding &ending_;
    InterruptScope scope_;
};

} // namespace

// After an interrupted session: the working line, on a link of its own (the
// ended one takes no more steps), then the port and its lock are released.
void sendWorkingLine(const SessionJob &job)
{
    DeviceSession working;
    working.setPortNumber(job.portNumber);
    if (job.trace) {
        working.surface().onSentLine = [&](const std::string &line) { traceLine(job.port, TraceDirection::Sent, line); };
        working.surface().onReplyShown = [&](const std::string &frame) {
            traceLine(job.port, TraceDirection::Received, frame);
        };
    }
    // The line is what counts: a device in settings mode answers it within a
    // tenth of a second, so its reply is waited for only that long (and a
    // little more), not the 2 s that would keep a run stopped by a signal
    // waiting for one that went silent.
    working.disconnect(kWorkingReplyPollsAfterSignal);
    working.port().close();
}

namespace {

using Clock = std::chrono::steady_clock;

// `waitUntil`: under --wait, when the last enter-settings attempt may start.
PortResult runSessionSteps(const SessionJob &job, Clock::time_point waitUntil, const std::function<void(SessionWait)> &waiting,
                           SessionEnding &ending)
{
    PortResult result;
    result.port = job.port;
    result.path = job.path;

    DeviceSession session;
    session.setPortNumber(job.portNumber);
    EndOnInterrupt endOnInterrupt(session, ending);
    t_cutWatch = {};
    session.surface().onSentLine = [&](const std::string &line) {
        t_cutWatch.sent();
        if (job.trace)
            traceLine(job.port, TraceDirection::Sent, line);
    };
    session.surface().onReplyShown = [&](const std::string &frame) {
        t_cutWatch.shown(frame);
        if (job.trace)
            traceLine(job.port, TraceDirection::Received, frame);
    };
    EnterAgain enterAgain;
    if (job.waitMs > 0) {
        if (waiting)
            waiting(SessionWait::SettingsMode);
        // Again while the time lasts; a port that went away is waited for by the caller.
        // Not after a cut reply: the device may have taken settings mode.
        enterAgain = [&](HandshakeResult attempt) {
            return session.surface().alive() && attempt != HandshakeResult::ReopenFailed && Clock::now() < waitUntil
                && cutPartOf(session.surface().replyText()).empty();
        };
    }
    const ConnectResult connect = session.connect(enterAgain);
    if (job.waitMs > 0 && waiting)
        waiting(SessionWait::None);
    if (connect != ConnectResult::Accepted) {
        failConnect(result, connect, session, job);
        ending.portAbsent = (result.status == UnitStatus::PortAbsent || result.status == UnitStatus::PortGone)
                         && session.port().lastOpenError() == PortOpenError::NotFound;
        return result;
    }
    result.version = session.surface().version();
    if (isCutReply(result.version)) {
        setStatus(result, UnitStatus::CutReply, cutDetail("version", result.version));
        session.disconnect();
        return result;
    }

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
    const Exchange working = session.disconnect();
    if (succeeded(result.status) && working.result == ExchangeResult::ReopenFailed)
        setStatus(result, UnitStatus::GoneBeforeWorkingLine, openFailureText(session.port()));
    return result;
}

// Looks for the port `given` names once a second until it is there, the time
// is up or a signal comes; the port as found, else nothing.
std::optional<PortSelection> awaitPortBack(const std::string &given, Clock::time_point until)
{
    SessionEvents &events = SessionEvents::ofThisThread();
    const InterruptScope wakeOnSignal([&events] { events.interrupt(); });
    const PortSelector selector = parsePortSelector(given);
    for (;;) {
        const Clock::time_point next = std::min(Clock::now() + kLookForPortAgain, until);
        while (interruptSignal() == 0 && Clock::now() < next)
            events.sleepUntil(next);
        if (interruptSignal() != 0 || Clock::now() >= until)
            return std::nullopt;
        PortSelection selection = selectPort(selector);
        if (selection.result == PortSelectResult::Found || selection.result == PortSelectResult::TakenAsGiven)
            return selection;
    }
}

} // namespace

PortResult runPortSession(const SessionJob &given, const std::function<void(SessionWait)> &waiting)
{
    SessionJob job = given;
    const Clock::time_point waitUntil = Clock::now() + std::chrono::milliseconds(job.waitMs);
    PortResult result;
    SessionEnding ending;
    const bool ran = interruptSignal() == 0; // else nothing is opened, so nothing needs undoing
    if (ran) {
        result = runSessionSteps(job, waitUntil, waiting, ending);
        // Under --wait an adapter that was pulled before the device took
        // settings mode is waited for, and found again by what the user named.
        while (job.waitMs > 0 && ending.portAbsent && interruptSignal() == 0 && Clock::now() < waitUntil) {
            if (waiting)
                waiting(SessionWait::PortBack);
            const std::optional<PortSelection> back = awaitPortBack(job.port, waitUntil);
            if (!back) {
                if (waiting)
                    waiting(SessionWait::None);
                break;
            }
            job.path = back->devicePath;
            job.portNumber = back->number;
            ending = {};
            result = runSessionSteps(job, waitUntil, waiting, ending);
        }
    }
    const int signal = interruptSignal();
    if ((ran && !ending.interrupted) || signal == 0)
        return result;
    result.port = job.port;
    result.path = job.path;
    setStatus(result, UnitStatus::Interrupted, interruptSignalName(signal));
    result.signal = signal;
    // A device that got no line is in its normal work already.
    if (ending.lineSent)
        sendWorkingLine(job);
    return result;
}

} // namespace quorvex::cli
