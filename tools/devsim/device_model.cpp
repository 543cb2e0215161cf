/*
 * Simulates a serial device line by line and parses the fault settings that distort its replies.
 * LineAssembler::feed cuts raw bytes into lines, and DeviceModel::answer takes one of them through
 * two stages: modelAnswer works out the honest reply and changes mode and parameters, then shaped
 * bends that reply to the configured fault. Because the state change comes first, a silent or
 * echoing device has still obeyed the line. Parameters from a set line and from setParameters pass
 * the same check, so what is stored is already in normal form.
 */
#include "device_model.h"

#include <algorithm>

namespace quorvex::devsim {

namespace {

constexpr QByteArrayView kPrefix = "+++@@@AAA=";
constexpr QByteArrayView kLineEnd = "\r\n";
constexpr QByteArrayView kEnterSettingsCommand = "setting";
constexpr QByteArrayView kVersionCommand = "Ver";
constexpr QByteArrayView kQueryCommand = "?";
constexpr QByteArrayView kWorkingCommand = "working";

constexpr std::array<QByteArrayView, 9> kBaudTexts {"1200", "2400", "4800", "9600", "19200",
                                                    "38400", "57600", "115200", "230400"};
constexpr std::array<QByteArrayView, 3> kParityTexts {"none", "odd", "even"};
constexpr int kNumberMax = 10000;
constexpr int kFaultMsMax = 60000;

bool isOneOf(const QByteArray &text, auto const &table)
{
    return std::find(table.begin(), table.end(), QByteArrayView(text)) != table.end();
}

// Plain decimal digits only: no sign, no blanks, at most 5 digits.
std::optional<int> smallNumber(const QByteArray &text)
{
    // The length limit also keeps the sum below from overflowing, since five digits reach at most
    // 99999. Leading zeros count towards it: "00100" gives 100, while "000100" is refused.
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > kNumberMax)
        return std::nullopt;
    return value;
}

} // namespace

Parameters defaultParameters()
{
    return {"9600", "none", "9600", "none", "9600", "none", "9600", "none", "1000", "100"};
}

// Builds the result in a local copy, so a bad text anywhere leaves the caller's values untouched.
// Baud and parity must match a table entry exactly, including case.
std::optional<Parameters> validParameters(const QList<QByteArray> &texts)
{
    if (texts.size() != kParameterCount)
        return std::nullopt;
    Parameters out;
    for (int i = 0; i < 8; i += 2) {
        if (!isOneOf(texts[i], kBaudTexts) || !isOneOf(texts[i + 1], kParityTexts))
            return std::nullopt;
        out[i] = texts[i];
        out[i + 1] = texts[i + 1];
    }
    for (int i = 8; i < kParameterCount; ++i) {
        std::optional<int> value = smallNumber(texts[i]);
        if (!value)
            return std::nullopt;
        // Writing the number back gives one spelling per value: "0100" is stored and later
        // reported as "100".
        out[i] = QByteArray::number(*value);
    }
    return out;
}

QByteArray joinParameters(const Parameters &parameters)
{
    QByteArray out;
    for (int i = 0; i < kParameterCount; ++i) {
        if (i > 0)
            out += ',';
        out += parameters[i];
    }
    return out;
}

std::optional<Fault> parseFault(QStringView text)
{
    struct Named {
        const char *name;
        FaultKind kind;
    };
    static constexpr Named kPlain[] {{"none", FaultKind::None},   {"silent", FaultKind::Silent},
                                     {"refuse", FaultKind::Refuse}, {"long", FaultKind::Long},
                                     {"noise", FaultKind::Noise},  {"echo", FaultKind::Echo}};
    static constexpr Named kTimed[] {{"slow", FaultKind::Slow}, {"split", FaultKind::Split}};
    for (const Named &n : kPlain) {
        if (text == QLatin1StringView(n.name))
            return Fault {n.kind, 0};
    }
    // Only the timed kinds may carry a number, and they must: "slow:250" gives Slow with 250 ms,
    // while "slow" and "none:5" both end in nullopt.
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QStringView name = text.first(colon);
    const QStringView number = text.sliced(colon + 1);
    bool ok = false;
    const int ms = number.toInt(&ok);
    // toInt accepts a leading plus sign, so that is ruled out separately.
    if (!ok || ms < 0 || ms > kFaultMsMax || number.startsWith(u'+'))
        return std::nullopt;
    for (const Named &n : kTimed) {
        if (name == QLatin1StringView(n.name))
            return Fault {n.kind, ms};
    }
    return std::nullopt;
}

// Gives text that parseFault reads back to the same kind; the milliseconds appear only for Slow
// and Split.
QString faultText(Fault fault)
{
    switch (fault.kind) {
    case FaultKind::None: return QStringLiteral("none");
    case FaultKind::Silent: return QStringLiteral("silent");
    case FaultKind::Refuse: return QStringLiteral("refuse");
    case FaultKind::Slow: return QStringLiteral("slow:%1").arg(fault.ms);
    case FaultKind::Split: return QStringLiteral("split:%1").arg(fault.ms);
    case FaultKind::Long: return QStringLiteral("long");
    case FaultKind::Noise: return QStringLiteral("noise");
    case FaultKind::Echo: return QStringLiteral("echo");
    }
    return {};
}

DeviceModel::DeviceModel(Clock::time_point poweredOnAt, DeviceOptions options)
    : options_(options), poweredOnAt_(poweredOnAt), parameters_(defaultParameters()),
      random_(options.noiseSeed)
{
}

void DeviceModel::powerCycle(Clock::time_point now)
{
    poweredOnAt_ = now;
    mode_ = DeviceMode::NormalWork;
    windowSpent_ = false;
}

bool DeviceModel::setParameters(const Parameters &parameters)
{
    std::optional<Parameters> valid = validParameters(QList<QByteArray>(parameters.begin(), parameters.end()));
    if (!valid)
        return false;
    parameters_ = *valid;
    return true;
}

// Strips at most one line end for the model but hands the untouched bytes to shaped, which needs
// them for the echo. An empty line returns before the fault is applied, so even Noise and Echo
// stay silent for it.
Reply DeviceModel::answer(QByteArrayView received, Clock::time_point now)
{
    QByteArrayView line = received;
    if (line.endsWith(kLineEnd))
        line.chop(kLineEnd.size());
    if (line.isEmpty())
        return {};
    return shaped(modelAnswer(line, now), received);
}

// An empty result means silence. The mode is tested first, so in normal work a query or set line
// is dropped before its command is looked at.
QByteArray DeviceModel::modelAnswer(QByteArrayView line, Clock::time_point now)
{
    if (!line.startsWith(kPrefix))
        return {};
    const QByteArrayView command = line.sliced(kPrefix.size());

    if (mode_ == DeviceMode::NormalWork) {
        if (command != kEnterSettingsCommand)
            return {};
        // Tested before the window, so the refusal is sent even when the window has closed, and
        // the mode stays as it was.
        if (options_.fault.kind == FaultKind::Refuse)
            return kSettingsRefusedReply;
        // The limit itself is outside: with a 5000 ms window, a line at 4999 ms is accepted and
        // one at 5000 ms is not.
        const bool windowOpen = options_.demo || (!windowSpent_ && now - poweredOnAt_ < options_.settingsWindow);
        if (!windowOpen)
            return {};
        mode_ = DeviceMode::Settings;
        return kSettingsAcceptedReply;
    }

    if (command == kEnterSettingsCommand)
        return kSettingsAcceptedReply;
    if (command == kVersionCommand)
        return kVersionReply;
    // The reply has the form of a set line, so sending it back unchanged is accepted and stores
    // the same values.
    if (command == kQueryCommand)
        return kPrefix.toByteArray() + joinParameters(parameters_) + kLineEnd.toByteArray();
    if (command == kWorkingCommand) {
        mode_ = DeviceMode::NormalWork;
        windowSpent_ = !options_.demo;
        return kWorkingReply;
    }
    // A comma is what marks a set line. The split keeps empty fields, so a trailing comma makes
    // eleven texts and the whole line is rejected with the old parameters kept.
    if (command.contains(',')) {
        const std::optional<Parameters> values = validParameters(command.toByteArray().split(','));
        if (!values)
            return kSetRejectedReply;
        parameters_ = *values;
        return kSetAcceptedReply;
    }
    return {};
}

// Refuse passes through unchanged because modelAnswer has already dealt with it. Apart from Noise
// and Echo, an empty reply stays empty whatever the fault.
Reply DeviceModel::shaped(QByteArray reply, QByteArrayView received)
{
    using std::chrono::milliseconds;
    switch (options_.fault.kind) {
    case FaultKind::None:
    case FaultKind::Refuse:
        break;
    case FaultKind::Silent:
        return {};
    case FaultKind::Echo:
        return {{received.toByteArray(), milliseconds(0)}};
    case FaultKind::Noise:
        // Garbage around every answer, and instead of the silence of normal work.
        if (reply.isEmpty())
            return {{noise(), milliseconds(0)}};
        return {{noise() + reply + noise(), milliseconds(0)}};
    case FaultKind::Long:
        if (!reply.isEmpty()) {
            // The filler follows the reply's own line end and gets another. The 7-byte version
            // reply takes 291 digits and 2 end bytes, 300 in all, which a reader sees as two
            // lines.
            const qsizetype fill = kLongReplyBytes - reply.size() - kLineEnd.size();
            for (qsizetype i = 0; i < fill; ++i)
                reply += char('0' + i % 10);
            reply += kLineEnd.toByteArray();
        }
        break;
    case FaultKind::Slow:
        if (reply.isEmpty())
            return {};
        return {{reply, milliseconds(options_.fault.ms)}};
    case FaultKind::Split:
        if (reply.isEmpty())
            return {};
        // An odd length puts the extra byte in the second half: "V1.20\r\n" splits into 3 and 4
        // bytes.
        return {{reply.first(reply.size() / 2), milliseconds(0)},
                {reply.sliced(reply.size() / 2), milliseconds(options_.fault.ms)}};
    }
    if (reply.isEmpty())
        return {};
    return {{reply, milliseconds(0)}};
}

// Draws from the shared random_, so each call continues the sequence and the bytes depend on the
// calls made before.
QByteArray DeviceModel::noise()
{
    std::uniform_int_distribution<int> length(8, 24);
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray out(length(random_), '\0');
    for (char &c : out)
        c = char(byte(random_));
    // Make sure of the two kinds of byte that trip text handling.
    std::uniform_int_distribution<qsizetype> at(0, out.size() - 1);
    const qsizetype nulAt = at(random_);
    qsizetype highAt = at(random_);
    // The zero byte and the high byte need different places, or one would overwrite the other. The
    // length is at least 8, so the next index, wrapping at the end, is always another one.
    if (highAt == nulAt)
        highAt = (nulAt + 1) % out.size();
    out[nulAt] = '\0';
    out[highAt] = char(0x80 | byte(random_));
    return out;
}

// Keeps an unfinished tail in pending_ between calls. Feeding "ab\r" returns nothing; feeding
// "\ncd" next returns "ab\r\n" and keeps "cd".
QList<QByteArray> LineAssembler::feed(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    pending_ += bytes;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = pending_.indexOf(kLineEnd, start);
        if (end < 0)
            break;
        if (end > start)
            lines.append(pending_.sliced(start, end + kLineEnd.size() - start));
        start = end + kLineEnd.size();
    }
    // Finished lines leave the buffer before its size is checked, so the limit applies only to the
    // unfinished tail.
    pending_.remove(0, start);
    if (pending_.size() > kMaxLineBytes) // a trailing CR stays: it may start the next line end
        pending_ = pending_.endsWith('\r') ? QByteArray("\r") : QByteArray();
    return lines;
}

} // namespace quorvex::devsim
