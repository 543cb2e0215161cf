#include "cli/port_session.h"

#include "cli/cli_fields.h"
#include "cli/exit_codes.h"
#include "protocol/device_session.h"
#include "protocol/exchange.h"
#include "protocol/messages.h"
#include "protocol/parameter_exchanges.h"
#include "protocol/parameter_record.h"
#include "protocol/parameter_rules.h"

#include <QElapsedTimer>

namespace quorvex::cli {

namespace {

QString openFailure(const SerialPortService &port)
{
    if (port.lastOpenLackedRights())
        return QStringLiteral("no rights to open the port; add your user to the dialout group "
                              "(sudo adduser $USER dialout) and log in again");
    switch (port.lastOpenError()) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("the port is absent (unplugged, or no such device)");
    case QSerialPort::PermissionError:
        return QStringLiteral("the port is held by another program (a serial terminal, the quorvex window?); "
                              "close it and try again");
    default:
        return QStringLiteral("the port could not be opened (serial port error %1)").arg(int(port.lastOpenError()));
    }
}

// A reopen before one of the exchanges failed: the port went away mid-session.
bool reopenFailed(DeviceSession &session)
{
    return session.surface().messages().contains(message::portReopenFailed);
}

std::array<QByteArray, kParameterCount> textsOf(const ParameterForm &form)
{
    const QList<QByteArray> texts = parameterTexts(form);
    std::array<QByteArray, kParameterCount> out;
    for (int field = 0; field < kParameterCount; ++field)
        out[size_t(field)] = texts.value(field);
    return out;
}

// A complete parameter reply: the prefix and all ten fields.
bool isCompleteParameterReply(const QByteArray &reply)
{
    return isParameterReply(reply) && parameterFields(reply).size() >= kParameterCount;
}

void applySettings(ParameterForm &form, const QList<FieldSetting> &settings)
{
    for (const FieldSetting &setting : settings) {
        if (const QList<QByteArray> *table = itemTableOf(setting.field))
            form.selectItem(setting.field, tableIndexIn(*table, setting.value));
        else
            form.writeText(setting.field, setting.value);
    }
}

// "timeout: wrote 500, reads 1000; com2.parity: wrote odd, reads none", or empty.
QString differences(const std::array<QByteArray, kParameterCount> &written,
                    const std::array<QByteArray, kParameterCount> &readBack)
{
    QStringList out;
    for (int field = 0; field < kParameterCount; ++field) {
        const QString w = shownText(written[size_t(field)]);
        const QString r = shownText(readBack[size_t(field)]);
        if (w != r)
            out << QStringLiteral("%1: wrote %2, reads %3").arg(kFieldNames[field], w, r);
    }
    return out.join(QStringLiteral("; "));
}

void fail(PortResult &result, int code, const QString &error)
{
    result.exitCode = code;
    result.error = error;
}

// An exchange after the connect came to nothing: the port went away at its
// reopen, or else the device kept silent (`silence` says what it did not do).
void failExchange(PortResult &result, DeviceSession &session, const QString &silence)
{
    if (reopenFailed(session))
        fail(result, kExitPortNotOpened, QStringLiteral("the port went away: ") + openFailure(session.port()));
    else
        fail(result, kExitNoSettingsMode, silence);
}

// The result of a connect that did not get the device into settings mode.
void failConnect(PortResult &result, ConnectResult connect, DeviceSession &session, const SessionJob &job)
{
    if (connect == ConnectResult::OpenFailed) {
        fail(result, kExitPortNotOpened, openFailure(session.port()));
        return;
    }
    const QString within = job.waitMs > 0 ? QStringLiteral(" within %1 s").arg(job.waitMs / 1000.0) : QString();
    if (connect == ConnectResult::Refused && !reopenFailed(session)) {
        fail(result, kExitNoSettingsMode, QStringLiteral("the device refused settings mode%1").arg(within));
        return;
    }
    failExchange(result, session,
                 QStringLiteral("the device did not answer%1 (it enters settings mode only in its first 5 s after "
                                "power-on; --wait SECONDS waits for that)")
                     .arg(within));
}

void runRead(PortResult &result, DeviceSession &session)
{
    if (!isCompleteParameterReply(session.surface().replyText())) {
        fail(result, kExitNoSettingsMode, QStringLiteral("the device did not report its ten parameters"));
        return;
    }
    result.hasParameters = true;
    result.parameters = textsOf(session.form());
}

void runWrite(PortResult &result, DeviceSession &session, const SessionJob &job)
{
    // The set line carries all ten fields: unless all are given, the device's
    // own values must be known.
    if (job.settings.size() < kParameterCount && !isCompleteParameterReply(session.surface().replyText())) {
        fail(result, kExitNoSettingsMode,
             QStringLiteral("the device did not report its ten parameters, so no set line could be built"));
        return;
    }
    applySettings(session.form(), job.settings);
    const std::array<QByteArray, kParameterCount> written = textsOf(session.form());
    if (!session.writeParameters()) {
        failExchange(result, session, QStringLiteral("the device did not answer the set line"));
        return;
    }
    // Read back into a form of its own, so a field the reply lacks cannot pass
    // for the value just written.
    MemoryParameterForm readBack;
    const std::optional<QByteArray> reply = exchangeQuery(session.link(), readBack);
    if (!reply || !isCompleteParameterReply(*reply)) {
        failExchange(result, session, QStringLiteral("the device did not report its parameters after the set line"));
        return;
    }
    result.hasParameters = true;
    result.parameters = textsOf(readBack);
    const QString differ = differences(written, result.parameters);
    if (!differ.isEmpty())
        fail(result, kExitVerifyFailed, QStringLiteral("read back differs from what was written: ") + differ);
}

void runSend(PortResult &result, DeviceSession &session, const SessionJob &job)
{
    session.sendFreeLine(job.text);
    if (reopenFailed(session)) {
        failExchange(result, session, {});
        return;
    }
    // No frame can have been published since the send (that needs this thread's
    // events), so what comes now answers the line.
    session.state().frameReady = 0;
    const int polls = (job.replyMs + kReplyPollMs - 1) / kReplyPollMs;
    if (polls == 0)
        return;
    const std::optional<QByteArray> reply = awaitReply(session.link(), polls);
    if (!reply) {
        fail(result, kExitNoSettingsMode, QStringLiteral("no reply within %1 ms").arg(job.replyMs));
        return;
    }
    result.hasReply = true;
    result.reply = *reply;
}

} // namespace

PortResult runPortSession(const SessionJob &job, const std::function<void(bool)> &waiting)
{
    PortResult result;
    result.port = job.port;
    result.path = job.path;

    DeviceSession session;
    session.setPortNumber(job.portNumber);
    QElapsedTimer clock;
    clock.start();
    EnterAgain enterAgain;
    if (job.waitMs > 0) {
        if (waiting)
            waiting(true);
        // Again while the time lasts; a port that went away will not come back by waiting.
        enterAgain = [&](int) { return !reopenFailed(session) && clock.elapsed() < job.waitMs; };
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
