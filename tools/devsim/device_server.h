#pragma once
// DeviceServer: the simulated device behind a pseudo-terminal. A serving thread
// reads the device end, cuts the bytes into lines, asks the model (or a test's
// override) for the answer and writes it at the line's speed of 9600 baud 8N1
// (10 bits, about 1.0417 ms a byte). The settings tool opens `terminalPath()` as
// its serial port, directly or through the virtual-port link.
//
// The tool closes and reopens the terminal end before every command; while
// nobody holds it the server idles in 1-ms steps and resumes on the next open.
// Bytes it writes meanwhile wait in the terminal's queue, as they would in a
// real adapter's driver. When the terminal's queue is full, bytes due for
// sending are dropped (an overrun at the receiver), so the thread never blocks.
//
// Every public function may be called from any thread. They share one mutex
// with the serving thread; the override is called without it held, so it may
// call back into the server.

#include "device_model.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvex::devsim {

class Pty;

struct ServerOptions {
    DeviceOptions device;
    bool printExchange = false; // each line and reply with a time stamp on stdout
};

// A line as the device received it, CR LF included, and when the serving thread read its end.
struct ReceivedLine {
    std::string line;
    Clock::time_point at;
};

// A reply as written on the device end (all its bursts), with the times of its first and last byte.
struct SentReply {
    std::string bytes;
    Clock::time_point firstByteAt;
    Clock::time_point lastByteAt;
};

class DeviceServer {
public:
    // Given a received line (CR LF included): nullopt lets the model answer;
    // a Reply is sent instead, unshaped by the fault mode (an empty one: no answer),
    // and the model never sees that line. Runs on the serving thread; it may call
    // any function here but start(), stop() and unplug().
    using Override = std::function<std::optional<Reply>(const std::string &line)>;

    explicit DeviceServer(ServerOptions options = {});
    ~DeviceServer(); // stop()
    DeviceServer(const DeviceServer &) = delete;
    DeviceServer &operator=(const DeviceServer &) = delete;

    // Opens a new pseudo-terminal, powers the device on and starts serving; with a
    // `portName` (not empty), also offers the terminal as a virtual port of that name.
    // False (nothing started) when already running or when either step fails.
    bool start(const std::string &portName = {});
    // Stops serving, closes the device end and removes the link. Records stay.
    void stop();
    bool isRunning() const;

    std::string terminalPath() const; // empty before the first start
    std::string linkPath() const;     // empty without a link

    // Power off and on: a fresh settings window; a reply being sent is cut off.
    void powerCycle();
    void setFault(Fault fault);
    bool setParameters(const Parameters &parameters); // false (kept) when one is invalid
    Parameters parameters() const;
    DeviceMode mode() const;
    void setOverride(Override override); // an empty function removes it

    // Closes the device end now, as a pulled USB adapter; the port leaves the list
    // (link removed) and the terminal end sees a hang-up. The server counts as
    // running until stop(); a start() after that plugs in a new adapter.
    void unplug();

    std::vector<ReceivedLine> receivedLines() const;
    // A reply is listed from the moment its last byte is written: once the terminal
    // end has read that byte, the reply is here.
    std::vector<SentReply> sentReplies() const;
    std::string receivedBytes() const; // everything read on the device end, in order
    void clearRecords();

private:
    void serve(Pty &pty, int wakeFd, std::uint64_t generation);
    void wakeLocked(); // under mutex_
    void print(const char *direction, std::string_view bytes, Clock::time_point at) const;

    const bool printExchange_;
    const Clock::time_point createdAt_; // time stamps of the printed exchange count from here
    std::mutex lifecycle_; // start() and stop() one at a time
    mutable std::mutex mutex_;
    std::condition_variable unplugged_;
    // Under mutex_:
    DeviceModel model_;
    Override override_;
    std::vector<ReceivedLine> receivedLines_;
    std::vector<SentReply> sentReplies_;
    std::string receivedBytes_;
    std::uint64_t powerGeneration_ = 0; // a power cycle bumps it; the serving thread drops its output
    bool stopRequested_ = false;
    bool unplugRequested_ = false;
    bool deviceEndOpen_ = false;
    bool running_ = false;
    std::string terminalPath_;
    std::string linkPath_;
    int wakeWriteFd_ = -1;

    // Owned by the caller of start()/stop(); the serving thread only uses them while running.
    std::unique_ptr<Pty> pty_;
    int wakeReadFd_ = -1;
    std::thread thread_;
};

} // namespace quorvex::devsim
