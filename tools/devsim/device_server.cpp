#include "device_server.h"

#include "pty.h"
#include "virtual_port.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace quorvex::devsim {

namespace {

using std::chrono::nanoseconds;

constexpr std::int64_t kBaud = 9600;
constexpr std::int64_t kBitsPerByte = 10; // start bit, 8 data bits, stop bit
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr auto kHangUpPause = std::chrono::milliseconds(1);
constexpr auto kUnplugWait = std::chrono::seconds(2);

// Time from the start of a burst until its first `count` bytes are on the line.
nanoseconds byteTimes(std::int64_t count)
{
    return nanoseconds(count * kBitsPerByte * kNanosPerSecond / kBaud);
}

// How many of a burst's `size` bytes are due `elapsed` after its start.
std::int64_t bytesDue(nanoseconds elapsed, std::int64_t size)
{
    if (elapsed >= byteTimes(size))
        return size;
    if (elapsed < byteTimes(1))
        return 0;
    std::int64_t due = elapsed.count() * kBaud / (kBitsPerByte * kNanosPerSecond);
    if (byteTimes(due + 1) <= elapsed) // byteTimes rounds down
        ++due;
    return due;
}

// One reply on its way out. Every byte has an absolute deadline, burst start plus
// its byte times, so a late wake-up sends the overdue bytes at once and the reply
// as a whole keeps the line's speed instead of drifting by accumulated sleeps.
struct Outgoing {
    Reply bursts;
    Clock::time_point lineAt; // when the line it answers arrived
    std::uint64_t generation = 0; // the power-on it belongs to
    bool scheduled = false;
    std::size_t burst = 0;
    std::int64_t written = 0; // of the current burst
    Clock::time_point burstStart;
    std::string sent;
    Clock::time_point firstByteAt;
    bool recorded = false; // in sentReplies_
};

std::string printable(std::string_view bytes)
{
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (u >= 0x20 && u < 0x7f)
            out += c;
        else
            out += {'\\', 'x', kHexDigits[u >> 4], kHexDigits[u & 0xF]};
    }
    return out;
}

} // namespace

DeviceServer::DeviceServer(ServerOptions options)
    : printExchange_(options.printExchange), createdAt_(Clock::now()), model_(createdAt_, options.device)
{
}

DeviceServer::~DeviceServer() { stop(); }

bool DeviceServer::start(const std::string &portName)
{
    std::lock_guard lifecycle(lifecycle_);
    if (isRunning())
        return false;
    auto pty = std::make_unique<Pty>();
    if (!pty->isValid())
        return false;
    int wakePipe[2];
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    std::string link;
    if (!portName.empty()) {
        link = placeVirtualPort(portName, pty->terminalPath());
        if (link.empty()) {
            ::close(wakePipe[0]);
            ::close(wakePipe[1]);
            return false;
        }
    }
    const Clock::time_point now = Clock::now();
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        terminalPath_ = pty->terminalPath();
        linkPath_ = link;
        stopRequested_ = false;
        unplugRequested_ = false;
        deviceEndOpen_ = true;
        running_ = true;
        wakeWriteFd_ = wakePipe[1];
        model_.powerCycle(now);
        generation = ++powerGeneration_;
    }
    print("--", "power on", now);
    pty_ = std::move(pty);
    wakeReadFd_ = wakePipe[0];
    thread_ = std::thread([this, pty = pty_.get(), fd = wakeReadFd_, generation] { serve(*pty, fd, generation); });
    return true;
}

void DeviceServer::stop()
{
    std::lock_guard lifecycle(lifecycle_);
    {
        std::lock_guard lock(mutex_);
        if (!running_)
            return;
        stopRequested_ = true;
        wakeLocked();
    }
    thread_.join();
    pty_.reset();
    std::string link;
    std::string terminal;
    {
        std::lock_guard lock(mutex_);
        ::close(wakeWriteFd_);
        wakeWriteFd_ = -1;
        running_ = false;
        deviceEndOpen_ = false;
        link = std::exchange(linkPath_, std::string());
        terminal = terminalPath_;
    }
    ::close(wakeReadFd_);
    wakeReadFd_ = -1;
    unplugged_.notify_all();
    removeVirtualPort(link, terminal);
}

bool DeviceServer::isRunning() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

std::string DeviceServer::terminalPath() const
{
    std::lock_guard lock(mutex_);
    return terminalPath_;
}

std::string DeviceServer::linkPath() const
{
    std::lock_guard lock(mutex_);
    return linkPath_;
}

void DeviceServer::powerCycle()
{
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard lock(mutex_);
        model_.powerCycle(now);
        ++powerGeneration_;
        if (running_)
            wakeLocked(); // cut a reply off now, not at its next byte
    }
    print("--", "power cycle", now);
}

void DeviceServer::setFault(Fault fault)
{
    std::lock_guard lock(mutex_);
    model_.setFault(fault);
}

bool DeviceServer::setParameters(const Parameters &parameters)
{
    std::lock_guard lock(mutex_);
    return model_.setParameters(parameters);
}

Parameters DeviceServer::parameters() const
{
    std::lock_guard lock(mutex_);
    return model_.parameters();
}

DeviceMode DeviceServer::mode() const
{
    std::lock_guard lock(mutex_);
    return model_.mode();
}

void DeviceServer::setOverride(Override override)
{
    std::lock_guard lock(mutex_);
    override_ = std::move(override);
}

void DeviceServer::unplug()
{
    std::string link;
    std::string terminal;
    {
        std::unique_lock lock(mutex_);
        if (!running_ || !deviceEndOpen_)
            return;
        unplugRequested_ = true;
        wakeLocked();
        // The serving thread owns the descriptor; closing it here could pull it
        // from under a poll() and hit a reused number.
        unplugged_.wait_for(lock, kUnplugWait, [this] { return !deviceEndOpen_ || !running_; });
        link = std::exchange(linkPath_, std::string());
        terminal = terminalPath_;
    }
    removeVirtualPort(link, terminal);
}

std::vector<ReceivedLine> DeviceServer::receivedLines() const
{
    std::lock_guard lock(mutex_);
    return receivedLines_;
}

std::vector<SentReply> DeviceServer::sentReplies() const
{
    std::lock_guard lock(mutex_);
    return sentReplies_;
}

std::string DeviceServer::receivedBytes() const
{
    std::lock_guard lock(mutex_);
    return receivedBytes_;
}

void DeviceServer::clearRecords()
{
    std::lock_guard lock(mutex_);
    receivedLines_.clear();
    sentReplies_.clear();
    receivedBytes_.clear();
}

void DeviceServer::wakeLocked()
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeWriteFd_, &byte, 1); // a full pipe wakes as well
}

void DeviceServer::print(const char *direction, std::string_view bytes, Clock::time_point at) const
{
    if (!printExchange_)
        return;
    const double seconds = std::chrono::duration<double>(at - createdAt_).count();
    std::fprintf(stdout, "[%10.3f] %s %s\n", seconds, direction, printable(bytes).c_str());
    std::fflush(stdout);
}

void DeviceServer::serve(Pty &pty, int wakeFd, std::uint64_t generation)
{
    std::deque<Outgoing> outgoing;
    LineAssembler lines;
    Clock::time_point lineFreeAt {}; // when the last scheduled byte is on the line
    bool hungUp = false;

    // Power lost: the replies queued before are cut off, a half line forgotten.
    // Checked again right after every wait, so that no line read after a power
    // cycle is taken for part of the old power-on.
    const auto noticePowerCycle = [&] {
        std::lock_guard lock(mutex_);
        if (generation == powerGeneration_)
            return;
        generation = powerGeneration_;
        std::erase_if(outgoing, [&](const Outgoing &o) { return o.generation != generation; });
        lines.clear();
    };

    for (;;) {
        bool unplugNow = false;
        {
            std::lock_guard lock(mutex_);
            if (stopRequested_)
                return;
            unplugNow = unplugRequested_ && deviceEndOpen_;
        }
        noticePowerCycle();
        if (unplugNow) {
            pty.closeDeviceEnd();
            outgoing.clear();
            lines.clear();
            std::lock_guard lock(mutex_);
            deviceEndOpen_ = false;
            unplugged_.notify_all();
        }

        // Send what is due and find the next byte's deadline.
        Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> nextDeadline;
        while (!outgoing.empty() && pty.isValid()) {
            Outgoing &o = outgoing.front();
            if (!o.scheduled) {
                o.burstStart =
                    std::max(o.lineAt, lineFreeAt) + std::max(o.bursts[0].delay, std::chrono::milliseconds(0));
                o.scheduled = true;
            }
            const std::string &bytes = o.bursts[o.burst].bytes;
            const auto size = std::int64_t(bytes.size());
            const std::int64_t due = bytesDue(now - o.burstStart, size);
            if (due > o.written) {
                const std::string_view chunk =
                    std::string_view(bytes).substr(std::size_t(o.written), std::size_t(due - o.written));
                if (o.sent.empty())
                    o.firstByteAt = now;
                o.sent += chunk;
                o.written = due;
                // The reply goes on record under the lock that covers the write of its
                // last byte: whoever has read that byte finds the reply in sentReplies().
                const bool last = o.written == size && o.burst + 1 == o.bursts.size();
                std::lock_guard lock(mutex_);
                pty.nonblockingWrite(chunk); // what does not fit is lost, as in an overrun
                if (last) {
                    sentReplies_.push_back({o.sent, o.firstByteAt, now});
                    o.recorded = true;
                }
            }
            if (o.written < size) {
                nextDeadline = o.burstStart + byteTimes(o.written + 1);
                break;
            }
            lineFreeAt = o.burstStart + byteTimes(size);
            if (++o.burst < o.bursts.size()) {
                o.burstStart = lineFreeAt + std::max(o.bursts[o.burst].delay, std::chrono::milliseconds(0));
                o.written = 0;
                continue;
            }
            if (!o.sent.empty()) {
                if (!o.recorded) { // the last burst was empty
                    std::lock_guard lock(mutex_);
                    sentReplies_.push_back({o.sent, o.firstByteAt, now});
                }
                print("tx", o.sent, now);
            }
            outgoing.pop_front();
        }

        // Wait for input, the next deadline or a request. While nobody holds the
        // terminal end the device end polls as hung up at once, so it is left out
        // for a short pause instead of spinning.
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {pty.deviceFd(), POLLIN, 0}};
        const nfds_t count = pty.isValid() && !hungUp ? 2 : 1;
        std::optional<nanoseconds> timeout;
        if (nextDeadline)
            timeout = std::max(nanoseconds(*nextDeadline - now), nanoseconds(0));
        if (hungUp && pty.isValid())
            timeout = std::min(timeout.value_or(kHangUpPause), nanoseconds(kHangUpPause));
        timespec ts {};
        if (timeout) {
            ts.tv_sec = time_t(timeout->count() / kNanosPerSecond);
            ts.tv_nsec = long(timeout->count() % kNanosPerSecond);
        }
        const int ready = ::ppoll(fds, count, timeout ? &ts : nullptr, nullptr);
        if (ready < 0 && errno != EINTR)
            return; // cannot happen with valid descriptors; give up rather than spin
        now = Clock::now();
        noticePowerCycle();
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(wakeFd, drain, sizeof drain) > 0) {
            }
        }
        hungUp = false;
        if (count < 2 || ready <= 0)
            continue;
        const std::string bytes = (fds[1].revents & POLLIN) ? pty.read(0) : std::string();
        if (bytes.empty()) {
            hungUp = (fds[1].revents & (POLLHUP | POLLERR)) != 0;
            continue;
        }

        // The bytes and the lines they end go on record together: whoever finds a
        // line's last byte in receivedBytes() finds the line in receivedLines().
        const std::vector<std::string> completed = lines.feed(bytes);
        {
            std::lock_guard lock(mutex_);
            receivedBytes_ += bytes;
            for (const std::string &line : completed)
                receivedLines_.push_back({line, now});
        }
        for (const std::string &line : completed) {
            Override override;
            Outgoing o;
            o.lineAt = now;
            {
                std::lock_guard lock(mutex_);
                override = override_;
                o.generation = powerGeneration_;
            }
            print("rx", line, now);
            std::optional<Reply> reply;
            if (override)
                reply = override(line);
            if (!reply) {
                std::lock_guard lock(mutex_);
                reply = model_.answer(line, now);
                o.generation = powerGeneration_;
            }
            if (!reply->empty()) {
                o.bursts = *reply;
                outgoing.push_back(std::move(o));
            }
        }
    }
}

} // namespace quorvex::devsim
