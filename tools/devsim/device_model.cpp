/*
 * Simulates a device that is set up by text commands, with faults that can be switched on.
 * LineAssembler cuts incoming bytes into lines; DeviceModel::answer takes one line, lets
 * modelAnswer work out the proper reply from the mode, and passes that through shaped, which bends
 * it to the chosen fault. The mode, the spent window and the parameters last from one call to the
 * next, so the order of commands matters. Time comes in as an argument; the code here reads no
 * clock.
 */
#include "device_model.h"

#include "argument_text.h"

#include <algorithm>

namespace quorvex::devsim {

namespace {

constexpr std::string_view kPrefix = "+++@@@AAA=";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEnterSettingsCommand = "setting";
constexpr std::string_view kVersionCommand = "Ver";
constexpr std::string_view kQueryCommand = "?";
constexpr std::string_view kWorkingCommand = "working";

// Compared as exact text, so "09600" is no baud rate.
constexpr std::array<std::string_view, 9> kBaudTexts {"1200", "2400", "4800", "9600", "19200",
                                                    "38400", "57600", "115200", "230400"};
constexpr std::array<std::string_view, 3> kParityTexts {"none", "odd", "even"};
constexpr int kNumberMax = 10000;
constexpr int kFaultMsMax = 60000;

bool isOneOf(std::string_view text, auto const &table)
{
    return std::find(table.begin(), table.end(), text) != table.end();
}

// Plain decimal digits only: no sign, no blanks, at most 5 digits.
std::optional<int> smallNumber(std::string_view text)
{
    // Five digits keep value at 99999 or less, so the sum below cannot overflow before the range
    // check.
    if (text.empty() || text.size() > 5)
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

// Every field between commas, empty ones included.
std::vector<std::string> splitAtCommas(std::string_view text)
{
    std::vector<std::string> out;
    for (;;) {
        const std::size_t comma = text.find(',');
        // With no comma left, npos makes this take the whole rest. "a,,b" gives three fields, and
        // a trailing comma gives an empty last one, so a wrong number of commas shows up as a
        // wrong field count.
        out.emplace_back(text.substr(0, comma));
        if (comma == std::string_view::npos)
            return out;
        text.remove_prefix(comma + 1);
    }
}

} // namespace

Parameters defaultParameters()
{
    return {"9600", "none", "9600", "none", "9600", "none", "9600", "none", "1000", "100"};
}

// Takes all the texts or none: the first four pairs are a baud rate and a parity, the rest are
// numbers.
std::optional<Parameters> validParameters(std::span<const std::string> texts)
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
        // Written back from the number, which drops leading zeros: "00100" is stored as "100".
        out[i] = std::to_string(*value);
    }
    return out;
}

std::string joinParameters(const Parameters &parameters)
{
    std::string out;
    for (int i = 0; i < kParameterCount; ++i) {
        if (i > 0)
            out += ',';
        out += parameters[i];
    }
    return out;
}

std::optional<Fault> parseFault(std::string_view text)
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
        if (text == n.name)
            return Fault {n.kind, 0};
    }
    // Plain names were matched whole above, so "silent:5" gets this far and fails, as does "slow"
    // with no number.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view name = text.substr(0, colon);
    const std::string_view number = text.substr(colon + 1);
    const std::optional<int> ms = decimalNumber(number);
    // decimalNumber accepts a sign, so a negative value and a leading plus are refused here;
    // "slow:60000" is the longest delay.
    if (!ms || *ms < 0 || *ms > kFaultMsMax || number.starts_with('+'))
        return std::nullopt;
    for (const Named &n : kTimed) {
        if (name == n.name)
            return Fault {n.kind, *ms};
    }
    return std::nullopt;
}

// Gives the form that parseFault reads, such as "slow:250".
std::string faultText(Fault fault)
{
    switch (fault.kind) {
    case FaultKind::None: return "none";
    case FaultKind::Silent: return "silent";
    case FaultKind::Refuse: return "refuse";
    case FaultKind::Slow: return "slow:" + std::to_string(fault.ms);
    case FaultKind::Split: return "split:" + std::to_string(fault.ms);
    case FaultKind::Long: return "long";
    case FaultKind::Noise: return "noise";
    case FaultKind::Echo: return "echo";
    }
    return {};
}

DeviceModel::DeviceModel(Clock::time_point poweredOnAt, DeviceOptions options)
    : options_(options), poweredOnAt_(poweredOnAt), parameters_(defaultParameters()),
      random_(options.noiseSeed)
{
}

// Reopens the settings window, counted from now. The parameters survive, and the noise sequence
// goes on where it was.
void DeviceModel::powerCycle(Clock::time_point now)
{
    poweredOnAt_ = now;
    mode_ = DeviceMode::NormalWork;
    windowSpent_ = false;
}

bool DeviceModel::setParameters(const Parameters &parameters)
{
    // Stores the checked copy, with its numbers normalised; on failure the old parameters stay.
    std::optional<Parameters> valid = validParameters(parameters);
    if (!valid)
        return false;
    parameters_ = *valid;
    return true;
}

Reply DeviceModel::answer(std::string_view received, Clock::time_point now)
{
    std::string_view line = received;
    if (line.ends_with(kLineEnd))
        line.remove_suffix(kLineEnd.size());
    // Returns before shaped, so an empty line gets no reply even under the noise and echo faults.
    if (line.empty())
        return {};
    return shaped(modelAnswer(line, now), received);
}

std::string DeviceModel::modelAnswer(std::string_view line, Clock::time_point now)
{
    if (!line.starts_with(kPrefix))
        return {};
    const std::string_view command = line.substr(kPrefix.size());

    if (mode_ == DeviceMode::NormalWork) {
        if (command != kEnterSettingsCommand)
            return {};
        // Comes before the window check, so the refusal is sent even when the window is closed,
        // and the mode does not change.
        if (options_.fault.kind == FaultKind::Refuse)
            return kSettingsRefusedReply;
        // The end is exclusive: once exactly settingsWindow has passed, the window is closed. Demo
        // ignores both the time and windowSpent_.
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
    if (command == kQueryCommand)
        return std::string(kPrefix) + joinParameters(parameters_) + std::string(kLineEnd);
    if (command == kWorkingCommand) {
        mode_ = DeviceMode::NormalWork;
        // Outside demo, leaving settings closes the way back until powerCycle, even if the time
        // has not run out.
        windowSpent_ = !options_.demo;
        return kWorkingReply;
    }
    // A comma marks a full set of parameters; one bad field rejects the whole set and changes
    // nothing.
    if (command.find(',') != std::string_view::npos) {
        const std::optional<Parameters> values = validParameters(splitAtCommas(command));
        if (!values)
            return kSetRejectedReply;
        parameters_ = *values;
        return kSetAcceptedReply;
    }
    return {};
}

// Runs after modelAnswer, so a fault alters only what is sent: under Silent, an accepted parameter
// set is still stored.
Reply DeviceModel::shaped(std::string reply, std::string_view received)
{
    using std::chrono::milliseconds;
    switch (options_.fault.kind) {
    case FaultKind::None:
    case FaultKind::Refuse:
        break;
    case FaultKind::Silent:
        return {};
    case FaultKind::Echo:
        return {{std::string(received), milliseconds(0)}};
    case FaultKind::Noise:
        // Garbage around every answer, and instead of the silence of normal work.
        if (reply.empty())
            return {{noise(), milliseconds(0)}};
        return {{noise() + reply + noise(), milliseconds(0)}};
    case FaultKind::Long:
        if (!reply.empty()) {
            // Leaves room for the closing line end, so the total is kLongReplyBytes. The count is
            // signed: a reply already too long gives a negative fill and the loop adds nothing.
            const std::ptrdiff_t fill =
                kLongReplyBytes - std::ptrdiff_t(reply.size()) - std::ptrdiff_t(kLineEnd.size());
            for (std::ptrdiff_t i = 0; i < fill; ++i)
                reply += char('0' + i % 10);
            reply += kLineEnd;
        }
        break;
    case FaultKind::Slow:
        if (reply.empty())
            return {};
        return {{reply, milliseconds(options_.fault.ms)}};
    case FaultKind::Split:
        if (reply.empty())
            return {};
        // The first half goes without delay and the second carries it; 7 bytes split into 3 and 4.
        return {{reply.substr(0, reply.size() / 2), milliseconds(0)},
                {reply.substr(reply.size() / 2), milliseconds(options_.fault.ms)}};
    }
    if (reply.empty())
        return {};
    return {{reply, milliseconds(0)}};
}

std::string DeviceModel::noise()
{
    // Each draw advances random_, so adding, dropping or reordering draws changes the noise that a
    // given seed produces.
    std::uniform_int_distribution<int> length(8, 24);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string out(std::size_t(length(random_)), '\0');
    for (char &c : out)
        c = char(byte(random_));
    // Make sure of the two kinds of byte that trip text handling. (The positions'
    // type is part of the seeded sequence: it stays ptrdiff_t.)
    const auto size = std::ptrdiff_t(out.size());
    std::uniform_int_distribution<std::ptrdiff_t> at(0, size - 1);
    const std::ptrdiff_t nulAt = at(random_);
    std::ptrdiff_t highAt = at(random_);
    // Keeps the high byte from overwriting the NUL. The size is at least 8, so the next position,
    // wrapped round, is a different one.
    if (highAt == nulAt)
        highAt = (nulAt + 1) % size;
    out[std::size_t(nulAt)] = '\0';
    out[std::size_t(highAt)] = char(0x80 | byte(random_));
    return out;
}

// Returns the lines completed so far, line ends included, and keeps the unfinished tail in
// pending_ for the next call.
std::vector<std::string> LineAssembler::feed(std::string_view bytes)
{
    std::vector<std::string> lines;
    pending_ += bytes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = pending_.find(kLineEnd, start);
        if (end == std::string::npos)
            break;
        // Skips empty lines, where the line end sits right at start.
        if (end > start)
            lines.push_back(pending_.substr(start, end + kLineEnd.size() - start));
        start = end + kLineEnd.size();
    }
    pending_.erase(0, start);
    // Applies only to the unfinished tail, since complete lines are already taken out. If "\n"
    // follows a kept CR, the two form an empty line, which is skipped.
    if (pending_.size() > kMaxLineBytes) // a trailing CR stays: it may start the next line end
        pending_ = pending_.ends_with('\r') ? std::string("\r") : std::string();
    return lines;
}

} // namespace quorvex::devsim
