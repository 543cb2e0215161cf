#pragma once
// The four-port device as the settings tool meets it on its serial line: a pure
// model with no I/O and no clock of its own. Every call that depends on time
// takes the moment it happens (`now`), so tests drive the settings window with
// made-up time points and the server passes steady_clock::now().
//
// Behaviour:
//  - After power-on the device is in normal work. The enter-settings line puts
//    it into settings mode only while the settings window (5 s after power-on
//    by default) is open; in normal work every other line goes unanswered.
//  - In settings mode it answers the enter-settings, version, query, set and
//    working lines; other lines go unanswered. The working line returns it to
//    normal work for the rest of that power-on, window or not.
//  - In demo mode the window never closes and the working line does not spend it.
//  - The parameters survive a power cycle; the mode does not.
//  - A fault changes what the device sends, never what it does, except `Refuse`,
//    which keeps the device in normal work.
// Not handled: line assembly (LineAssembler does that), byte pacing and the
// actual waiting (the server's), flow control, any line not ended by CR LF.

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::devsim {

using Clock = std::chrono::steady_clock;

// What the device sends for one line: bursts in order, each starting `delay`
// after the previous one ended (the first: after the line arrived). Empty: no answer.
struct Burst {
    std::string bytes;
    std::chrono::milliseconds delay {0};
    bool operator==(const Burst &) const = default;
};
using Reply = std::vector<Burst>;

// The ten parameters in the order of the query reply and the set line:
// COM1 baud, COM1 parity, COM2 baud, COM2 parity, COM3 baud, COM3 parity,
// COM4 baud, COM4 parity, timeout, polling interval.
constexpr int kParameterCount = 10;
using Parameters = std::array<std::string, kParameterCount>;

Parameters defaultParameters(); // 9600,none four times, 1000, 100
// The ten values if every text is valid (baud one of 1200..230400 of the device's
// table, parity none/odd/even, timeout and interval decimal 0..10000), the two
// numbers rewritten without leading zeros; nullopt otherwise.
std::optional<Parameters> validParameters(std::span<const std::string> texts);
std::string joinParameters(const Parameters &parameters); // "9600,none,...,1000,100"

enum class FaultKind { None, Silent, Refuse, Slow, Split, Long, Noise, Echo };
struct Fault {
    FaultKind kind = FaultKind::None;
    int ms = 0; // Slow: delay before each reply; Split: gap between its two halves
    bool operator==(const Fault &) const = default;
};
// "none", "silent", "refuse", "slow:N", "split:N", "long", "noise", "echo" (N: 0..60000 ms,
// read as decimalNumber() reads it, without a leading plus sign), in UTF-8.
std::optional<Fault> parseFault(std::string_view text);
std::string faultText(Fault fault);

enum class DeviceMode { NormalWork, Settings };

// The device's own reply texts.
inline constexpr char kSettingsAcceptedReply[] = "+++@@@AAA=setting ok\r\n";
inline constexpr char kSettingsRefusedReply[] = "+++@@@AAA=SETTING denied\r\n"; // no lower-case "setting"
inline constexpr char kVersionReply[] = "V1.20\r\n";
inline constexpr char kSetAcceptedReply[] = "+++@@@AAA=set ok\r\n";
inline constexpr char kSetRejectedReply[] = "+++@@@AAA=set error\r\n";
inline constexpr char kWorkingReply[] = "+++@@@AAA=working ok\r\n";
constexpr int kLongReplyBytes = 300; // longer than the tool's 250-byte frame

struct DeviceOptions {
    bool demo = false; // settings window open at any time
    std::chrono::milliseconds settingsWindow {5000};
    Fault fault;
    unsigned noiseSeed = 1; // the noise fault's bytes are reproducible
};

class DeviceModel {
public:
    explicit DeviceModel(Clock::time_point poweredOnAt, DeviceOptions options = {});

    // Power off and on at `now`: normal work, a fresh settings window, parameters kept.
    void powerCycle(Clock::time_point now);

    // The answer to one received line (with or without its CR LF) arriving at `now`;
    // updates the mode and the parameters as the line asks.
    Reply answer(std::string_view line, Clock::time_point now);

    DeviceMode mode() const { return mode_; }
    Parameters parameters() const { return parameters_; }
    // Stores the ten values as a set line would; false (values kept) when one is invalid.
    bool setParameters(const Parameters &parameters);

    Fault fault() const { return options_.fault; }
    void setFault(Fault fault) { options_.fault = fault; }
    const DeviceOptions &options() const { return options_; }

private:
    std::string modelAnswer(std::string_view line, Clock::time_point now);
    Reply shaped(std::string reply, std::string_view received);
    std::string noise();

    DeviceOptions options_;
    Clock::time_point poweredOnAt_;
    DeviceMode mode_ = DeviceMode::NormalWork;
    bool windowSpent_ = false; // the working line closes the window until the next power-on
    Parameters parameters_;
    std::mt19937 random_;
};

// Cuts the received byte stream into lines ended by CR LF (kept in each line).
// A bare CR or LF does not end a line; empty lines ("\r\n" alone) are dropped.
class LineAssembler {
public:
    std::vector<std::string> feed(std::string_view bytes);
    void clear() { pending_.clear(); }

private:
    // A line that never ends is cut off here, so a noisy line cannot grow memory.
    static constexpr std::size_t kMaxLineBytes = 4096;
    std::string pending_;
};

} // namespace quorvex::devsim
