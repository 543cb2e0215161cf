#include "station_bench.h"

#include "protocol_floor.h"
#include "stats.h"

#include "devsim/device_model.h"
#include "devsim/device_server.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
namespace devsim = quorvex::devsim;

constexpr auto kPollStep = std::chrono::milliseconds(5);
constexpr auto kPhaseDeadline = std::chrono::seconds(30); // a unit takes about 2 s, a wait between units 2.4 s
constexpr auto kExitDeadline = std::chrono::seconds(10);

// The station's processor time, user and system, of all its threads (those
// that have ended included): the utime + stime of /proc/PID/stat, read
// through the process's CPU clock, which gives nanoseconds where /proc gives
// 10 ms ticks, too coarse for a unit that costs a few milliseconds.
class ChildCpu {
public:
    void attach(pid_t pid)
    {
        clockid_t clock {};
        if (::clock_getcpuclockid(pid, &clock) != 0)
            return;
        clock_.store(clock);
        attached_.store(true);
    }
    void detach() { attached_.store(false); }
    // Nanoseconds so far; -1 when there is no process to read.
    std::int64_t ns() const
    {
        if (!attached_.load())
            return -1;
        timespec ts {};
        if (::clock_gettime(clock_.load(), &ts) != 0)
            return -1;
        return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }

private:
    std::atomic<bool> attached_ {false};
    std::atomic<clockid_t> clock_ {};
};

// utime + stime from /proc/PID/stat, in its clock ticks; NaN if unreadable.
double statCpuMs(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nan("");
    const QByteArray text = file.readAll();
    // The fields after the program's name, which stands in parentheses and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nan("");
    return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

double cpuMs(std::int64_t from, std::int64_t to) { return from < 0 || to < 0 ? std::nan("") : double(to - from) / 1e6; }

// A line the device received, as the bench's answer saw it: when, what the
// station had spent by then, and what the device made of it.
struct LineEvent {
    Clock::time_point at;
    std::int64_t cpuNs = -1;
    std::string reply;     // empty: not answered
    bool accepted = false; // the enter-settings line that began a unit
    bool working = false;  // the working line that ended it
};

// One unit on the fixture behind a port: the device with the real 5 s settings
// window, paced at the line's speed (bench/protocol_floor.h), that the bench
// powers on and that powers itself off once its working reply is out (the unit
// leaves the fixture). Off, it answers nothing; so does a device that is on
// but past its window, which is how every device starts.
class LineDevice {
public:
    explicit LineDevice(const ChildCpu &cpu)
        : cpu_(cpu), model_(Clock::now() - 2 * devsim::DeviceOptions {}.settingsWindow, devsim::DeviceOptions {})
    {
        server_.setOverride([this](const std::string &line) { return answer(line); });
    }
    bool start(const QString &name) { return server_.start(name.toStdString()); }

    // The device is powered on the moment its next line arrives (a line
    // already received stays unanswered), so that line is the unit's first.
    void powerOnAtNextLine()
    {
        std::lock_guard guard(mutex_);
        powerOnAt_ = events_.size();
    }
    std::vector<LineEvent> events() const
    {
        std::lock_guard guard(mutex_);
        return events_;
    }
    const devsim::DeviceServer &server() const { return server_; }

private:
    std::optional<devsim::Reply> answer(const std::string &line)
    {
        LineEvent event;
        event.at = Clock::now();
        event.cpuNs = cpu_.ns();
        std::lock_guard guard(mutex_);
        if (powerOnAt_ && events_.size() >= *powerOnAt_) {
            model_.powerCycle(event.at);
            on_ = true;
            powerOnAt_.reset();
        }
        devsim::Reply reply;
        if (on_) {
            const devsim::DeviceMode before = model_.mode();
            reply = model_.answer(line, event.at);
            event.accepted = before == devsim::DeviceMode::NormalWork && model_.mode() == devsim::DeviceMode::Settings;
            event.working = before == devsim::DeviceMode::Settings && model_.mode() == devsim::DeviceMode::NormalWork;
            if (event.working)
                on_ = false;
        }
        for (const devsim::Burst &burst : reply)
            event.reply += burst.bytes;
        if (!reply.empty())
            reply[0].delay += std::chrono::milliseconds(qint64(std::ceil(wireMs(qsizetype(line.size())))));
        events_.push_back(event);
        return reply;
    }

    const ChildCpu &cpu_;
    mutable std::mutex mutex_;
    // Under mutex_:
    devsim::DeviceModel model_;
    bool on_ = true;
    std::optional<std::size_t> powerOnAt_;
    std::vector<LineEvent> events_;
    // Last, so that it stops serving before what its answers use is gone.
    devsim::DeviceServer server_;
};

// A line the station printed on its standard output, when it came and what
// the station had spent by then.
struct Printed {
    QString port;
    bool ok = false;
    Clock::time_point at;
    std::int64_t cpuNs = -1;
};

// quorvex-cli station as a child process: standard output read line by line
// as it comes, standard error kept in a file for when something fails.
class StationProcess {
public:
    // `cpu` is attached to the process while it runs.
    StationProcess(const QString &program, const QStringList &args, const QString &errorFile, ChildCpu &cpu)
        : cpu_(cpu)
    {
        std::vector<QByteArray> bytes {QFile::encodeName(program)};
        for (const QString &arg : args)
            bytes.push_back(arg.toUtf8());
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        const QByteArray errorPath = QFile::encodeName(errorFile);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            pid_ = -1;
            ::close(out[0]);
            return;
        }
        cpu_.attach(pid_);
        reader_ = std::thread([this, fd = out[0]] { readLines(fd); });
    }
    ~StationProcess() { stop(); }
    StationProcess(const StationProcess &) = delete;
    StationProcess &operator=(const StationProcess &) = delete;

    bool isRunning() const { return pid_ > 0; }

    // SIGTERM, as an operator's service manager ends it; the exit code, -1 if
    // it had to be killed.
    int stop()
    {
        if (pid_ <= 0)
            return exitCode_;
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            std::fprintf(stderr, "station: processor time %.2f ms by its CPU clock, %.0f ms by /proc/%d/stat\n",
                         double(cpu_.ns()) / 1e6, statCpuMs(pid_), int(pid_));
        ::kill(pid_, SIGTERM);
        const Clock::time_point deadline = Clock::now() + kExitDeadline;
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(kPollStep);
        if (done == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            status = -1;
        }
        cpu_.detach();
        pid_ = -1;
        if (reader_.joinable())
            reader_.join();
        exitCode_ = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitCode_;
    }

    std::vector<Printed> printed() const
    {
        std::lock_guard guard(mutex_);
        return printed_;
    }

private:
    void readLines(int fd)
    {
        QByteArray pending;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            const Clock::time_point at = Clock::now();
            const std::int64_t cpu = cpu_.ns();
            if (n <= 0)
                continue;
            pending.append(buffer, n);
            qsizetype end = -1;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pending.left(end));
                pending.remove(0, end + 1);
                // "unit 17 on st-2: ok in 1.9 s; 16 ok, 1 failed"
                const qsizetype on = line.indexOf(QStringLiteral(" on "));
                const qsizetype colon = line.indexOf(QStringLiteral(": "), on);
                if (!line.startsWith(QStringLiteral("unit ")) || on < 0 || colon < 0)
                    continue;
                Printed p;
                p.port = line.mid(on + 4, colon - on - 4);
                p.ok = line.mid(colon + 2).startsWith(QStringLiteral("ok "));
                p.at = at;
                p.cpuNs = cpu;
                std::lock_guard guard(mutex_);
                printed_.push_back(p);
            }
        }
        ::close(fd);
    }

    pid_t pid_ = -1;
    int exitCode_ = -1;
    ChildCpu &cpu_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<Printed> printed_; // under mutex_
};

bool waitUntil(const std::function<bool()> &condition)
{
    const Clock::time_point deadline = Clock::now() + kPhaseDeadline;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

// One unit as its device recorded it, with the station's line for it.
struct Unit {
    double ms = 0;      // the accepted enter-settings line to the working reply's last byte
    double floorMs = 0; // what the protocol fixes for those exchanges
    double tailMs = 0;  // that last byte to the unit's line on the station's output
    double tailFloorMs = 0;
    Clock::time_point acceptedAt, printedAt;
    std::int64_t cpuAccepted = -1, cpuPrinted = -1;
    std::vector<qsizetype> lineBytes, replyBytes; // of its six exchanges
};

// The floor of a unit's six exchanges (enter settings, version, query, set
// line, read-back, working line), from the bytes each line and reply had.
// The unit is timed from its first line as the device got it, so the pause
// before that line (part of the power-on wait: the station cannot know the
// device is on until it answers) is left out of the time and of the floor
// alike; the first exchange counts only its polls up to the frame's end. The
// other five each count their 200 ms reopen pause and, but for the last,
// their polls; the last ends at its reply's last byte, as the device sees it.
double unitFloorMs(const std::vector<qsizetype> &lineBytes, const std::vector<qsizetype> &replyBytes)
{
    const std::size_t last = lineBytes.size() - 1;
    double floor = exchangeFloorMs(lineBytes[0], replyBytes[0]) - kPauseMs;
    for (std::size_t i = 1; i < last; ++i)
        floor += exchangeFloorMs(lineBytes[i], replyBytes[i]);
    return floor + kPauseMs + wireMs(lineBytes[last]) + wireMs(replyBytes[last]);
}

constexpr std::size_t kUnitExchanges = 6;

// The units a device saw, each paired with the station's line for it, in order;
// false when the records do not read as whole units in order.
bool unitsOf(const LineDevice &device, const std::vector<Printed> &printed, std::vector<Unit> &units)
{
    const std::vector<LineEvent> events = device.events();
    const std::vector<devsim::ReceivedLine> lines = device.server().receivedLines();
    const std::vector<devsim::SentReply> replies = device.server().sentReplies();
    if (lines.size() < events.size())
        return false;
    std::size_t answered = 0; // replies before event i
    std::size_t printedIndex = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (!events[i].accepted) {
            answered += events[i].reply.empty() ? 0 : 1;
            continue;
        }
        if (i + kUnitExchanges > events.size() || answered + kUnitExchanges > replies.size())
            return false;
        std::vector<qsizetype> lineBytes, replyBytes;
        for (std::size_t j = 0; j < kUnitExchanges; ++j) {
            const LineEvent &e = events[i + j];
            const devsim::SentReply &r = replies[answered + j];
            if (e.reply.empty() || r.bytes != e.reply || lines[i + j].line.size() == 0)
                return false;
            lineBytes.push_back(qsizetype(lines[i + j].line.size()));
            replyBytes.push_back(qsizetype(r.bytes.size()));
        }
        if (!events[i + kUnitExchanges - 1].working || printedIndex >= printed.size())
            return false;
        Unit unit;
        unit.acceptedAt = lines[i].at;
        const Clock::time_point lastByte = replies[answered + kUnitExchanges - 1].lastByteAt;
        unit.ms = ms(lastByte - unit.acceptedAt);
        unit.floorMs = unitFloorMs(lineBytes, replyBytes);
        const double lastWire = wireMs(lineBytes.back()) + wireMs(replyBytes.back());
        unit.tailFloorMs = toPolls(lastWire + kSilenceMs) * kPollMs - lastWire;
        unit.printedAt = printed[printedIndex].at;
        unit.tailMs = ms(unit.printedAt - lastByte);
        unit.cpuAccepted = events[i].cpuNs;
        unit.cpuPrinted = printed[printedIndex].cpuNs;
        unit.lineBytes = lineBytes;
        unit.replyBytes = replyBytes;
        ++printedIndex;
        units.push_back(unit);
        answered += kUnitExchanges;
        i += kUnitExchanges - 1;
    }
    return true;
}

// What one station run gave.
struct StationRun {
    QString failure; // empty: every phase came to its end and the records read as whole units
    int failedUnits = 0;
    std::vector<std::vector<Unit>> rounds; // [round][port]
    double waitingCpuMs = std::nan(""), waitingMs = std::nan(""); // before the first power-on
    double unitCpuMs = 0, unitSpanMs = 0;       // per round: first unit's first line to the last unit's line printed
    double betweenCpuMs = 0, betweenMs = 0;     // last unit's line printed to the next round's first line
};

// Power-on attempts in the stretch of pure waiting: each an enter-settings line
// unanswered for 2 s, then the 200 ms reopen pause of the next.
constexpr std::size_t kWaitingAttempts = 2;

std::vector<Printed> printedFor(const std::vector<Printed> &all, const QString &port)
{
    std::vector<Printed> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const Printed &p) { return p.port == port; });
    return out;
}

std::size_t workingLines(const std::vector<LineEvent> &events)
{
    return std::size_t(std::count_if(events.begin(), events.end(), [](const LineEvent &e) { return e.working; }));
}

// A station on `ports` ports. The devices start on but past their window, so
// the station's first lines go unanswered: the stretch of pure waiting. Each
// device is powered on as its (kWaitingAttempts + 1)th line arrives, and off
// once its working reply is out; when the station has looked again and found
// it gone (a line unanswered), the next power-on is due at its next line.
// All ports are powered on for each round together.
StationRun runStation(const StationBenchOptions &options, int ports)
{
    StationRun run;
    QTemporaryDir dir;
    ChildCpu cpu; // outlives the devices, which read it
    std::vector<std::unique_ptr<LineDevice>> devices;
    QStringList names;
    QStringList args = {QStringLiteral("station")};
    for (int i = 1; i <= ports; ++i) {
        auto device = std::make_unique<LineDevice>(cpu);
        const QString name = QStringLiteral("st-%1").arg(i);
        if (!device->start(name)) {
            run.failure = QStringLiteral("the simulated devices did not start");
            return run;
        }
        args << QStringLiteral("--port") << name;
        names << name;
        devices.push_back(std::move(device));
    }
    args << QStringLiteral("--set") << QStringLiteral("com1.baud=19200") << QStringLiteral("--set")
         << QStringLiteral("timeout=1500") << QStringLiteral("--log") << dir.filePath(QStringLiteral("units.jsonl"));
    const QString errors = dir.filePath(QStringLiteral("stderr.txt"));
    StationProcess station(options.cliPath, args, errors, cpu);
    if (!station.isRunning()) {
        run.failure = QStringLiteral("quorvex-cli station did not start");
        return run;
    }
    const auto every = [&](const std::function<bool(const LineDevice &, const std::vector<Printed> &)> &done) {
        return waitUntil([&] {
            const std::vector<Printed> printed = station.printed();
            for (int i = 0; i < ports; ++i) {
                if (!done(*devices[i], printedFor(printed, names[i])))
                    return false;
            }
            return true;
        });
    };

    if (!every([](const LineDevice &d, const std::vector<Printed> &) { return d.events().size() >= kWaitingAttempts; }))
        run.failure = QStringLiteral("the station did not look for a power-on on every port");
    for (int round = 0; run.failure.isEmpty() && round < options.rounds; ++round) {
        for (const auto &device : devices)
            device->powerOnAtNextLine();
        const std::size_t units = std::size_t(round) + 1;
        const bool more = round + 1 < options.rounds;
        const bool ended = every([&](const LineDevice &d, const std::vector<Printed> &printed) {
            const std::vector<LineEvent> events = d.events();
            if (workingLines(events) < units || printed.size() < units)
                return false;
            // Before the next power-on the station must have seen this unit gone.
            return !more || !events.back().working;
        });
        if (!ended)
            run.failure = QStringLiteral("unit %1 did not come to an end on every port").arg(units);
    }
    const int exitCode = station.stop();
    if (run.failure.isEmpty() && exitCode != 128 + SIGTERM)
        run.failure = QStringLiteral("the station ended with exit %1 on SIGTERM").arg(exitCode);
    const std::vector<Printed> printed = station.printed();
    run.failedUnits = int(std::count_if(printed.begin(), printed.end(), [](const Printed &p) { return !p.ok; }));
    if (!run.failure.isEmpty()) {
        QFile file(errors);
        if (file.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "station bench, %d ports: %s; the station's standard error:\n%s\n", ports,
                         qPrintable(run.failure), file.readAll().constData());
        return run;
    }

    run.rounds.assign(std::size_t(options.rounds), {});
    for (int i = 0; i < ports; ++i) {
        std::vector<Unit> units;
        if (!unitsOf(*devices[i], printedFor(printed, names[i]), units) || units.size() != std::size_t(options.rounds)) {
            run.failure = QStringLiteral("the records of %1 do not read as whole units").arg(names[i]);
            return run;
        }
        for (std::size_t r = 0; r < units.size(); ++r)
            run.rounds[r].push_back(units[r]);
    }
    const std::vector<LineEvent> first = devices.front()->events();
    run.waitingCpuMs = cpuMs(first[0].cpuNs, first[kWaitingAttempts].cpuNs);
    run.waitingMs = ms(first[kWaitingAttempts].at - first[0].at);
    for (std::size_t r = 0; r < run.rounds.size(); ++r) {
        const std::vector<Unit> &round = run.rounds[r];
        const auto firstLine = std::min_element(round.begin(), round.end(),
                                                [](const Unit &a, const Unit &b) { return a.acceptedAt < b.acceptedAt; });
        const auto lastPrinted = std::max_element(round.begin(), round.end(),
                                                  [](const Unit &a, const Unit &b) { return a.printedAt < b.printedAt; });
        run.unitCpuMs += cpuMs(firstLine->cpuAccepted, lastPrinted->cpuPrinted);
        run.unitSpanMs += ms(lastPrinted->printedAt - firstLine->acceptedAt);
        if (r == 0)
            continue;
        const auto previous = std::max_element(run.rounds[r - 1].begin(), run.rounds[r - 1].end(),
                                               [](const Unit &a, const Unit &b) { return a.printedAt < b.printedAt; });
        run.betweenCpuMs += cpuMs(previous->cpuPrinted, firstLine->cpuAccepted);
        run.betweenMs += ms(firstLine->acceptedAt - previous->printedAt);
    }
    return run;
}

std::vector<double> field(const StationRun &run, double Unit::*member)
{
    std::vector<double> out;
    for (const std::vector<Unit> &round : run.rounds) {
        for (const Unit &u : round)
            out.push_back(u.*member);
    }
    return out;
}

std::vector<double> ratios(const StationRun &run)
{
    std::vector<double> out;
    for (const std::vector<Unit> &round : run.rounds) {
        for (const Unit &u : round)
            out.push_back(u.ms / u.floorMs);
    }
    return out;
}

void printVerbose(const StationRun &run, int ports)
{
    if (!qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        return;
    for (std::size_t r = 0; r < run.rounds.size(); ++r) {
        for (std::size_t p = 0; p < run.rounds[r].size(); ++p) {
            const Unit &u = run.rounds[r][p];
            QString bytes;
            for (std::size_t i = 0; i < u.lineBytes.size(); ++i)
                bytes += QStringLiteral(" %1+%2").arg(u.lineBytes[i]).arg(u.replyBytes[i]);
            std::fprintf(stderr,
                         "station, %d ports: unit %zu on st-%zu: %.2f ms, floor %.2f ms, tail %.2f ms (floor %.2f), "
                         "cpu %.2f ms; bytes of line+reply:%s\n",
                         ports, r + 1, p + 1, u.ms, u.floorMs, u.tailMs, u.tailFloorMs,
                         cpuMs(u.cpuAccepted, u.cpuPrinted), qPrintable(bytes));
        }
    }
    std::fprintf(stderr, "station, %d ports: waiting %.2f ms cpu in %.1f ms; units %.2f ms cpu in %.1f ms; between %.2f ms cpu in %.1f ms\n",
                 ports, run.waitingCpuMs, run.waitingMs, run.unitCpuMs, run.unitSpanMs, run.betweenCpuMs, run.betweenMs);
}

} // namespace

std::vector<Row> runStationBench(const StationBenchOptions &options)
{
    const StationRun one = runStation(options, 1);
    printVerbose(one, 1);
    const StationRun many = runStation(options, options.ports);
    printVerbose(many, options.ports);
    std::vector<Row> rows;
    for (const StationRun *run : {&one, &many}) {
        if (!run->failure.isEmpty())
            rows.push_back(noteRow(QStringLiteral("6. quorvex-cli station, %1 port(s): %2")
                                       .arg(run == &one ? 1 : options.ports)
                                       .arg(run->failure)));
    }
    if (!rows.empty())
        return rows;

    const int n = options.ports;
    const QString failures = one.failedUnits + many.failedUnits
        ? QStringLiteral(", %1 failed").arg(one.failedUnits + many.failedUnits)
        : QString();
    const bool clean = one.failedUnits + many.failedUnits == 0;
    const std::vector<double> oneMs = field(one, &Unit::ms), manyMs = field(many, &Unit::ms);
    const double ratio = median(ratios(one));
    rows.push_back({QStringLiteral("6. station, time per unit, its accepted first line to the working reply's last byte "
                                   "(median of %1 units, one port%2)")
                        .arg(oneMs.size())
                        .arg(failures),
                    millis(median(oneMs)), millis(median(field(one, &Unit::floorMs))), {}, fixed(ratio, 3),
                    QStringLiteral("≤ 1.03"), verdict(clean && ratio <= 1.03)});
    const double parallel = median(manyMs) / median(oneMs);
    rows.push_back({QStringLiteral("6. station, %1 ports at once against one, time per unit (median of %2 units)")
                        .arg(n)
                        .arg(manyMs.size()),
                    millis(median(manyMs)), millis(median(oneMs)) + QStringLiteral(" (one port)"), {},
                    fixed(parallel, 3), QStringLiteral("≤ 1.10"), verdict(clean && parallel <= 1.10)});
    const std::vector<double> manyRatios = ratios(many);
    rows.push_back({QStringLiteral("6. station, %1 ports at once: each unit against its floor, best / median / worst")
                        .arg(n),
                    fixed(*std::min_element(manyRatios.begin(), manyRatios.end()), 3) + QStringLiteral(" / ")
                        + fixed(median(manyRatios), 3) + QStringLiteral(" / ")
                        + fixed(*std::max_element(manyRatios.begin(), manyRatios.end()), 3),
                    {}, {}, {}, {}, {}});

    // Per unit: the process's time over the span from a round's first line
    // to its last unit's line printed, shared out among the round's units.
    const double oneUnitCpu = one.unitCpuMs / double(options.rounds);
    const double manyUnitCpu = many.unitCpuMs / double(options.rounds * n);
    const double oneShare = 100.0 * one.unitCpuMs / one.unitSpanMs;
    const double manyProcess = 100.0 * many.unitCpuMs / many.unitSpanMs;
    const double manyShare = manyProcess / n;
    rows.push_back({QStringLiteral("6. station, processor time per unit, its first line to its line printed "
                                   "(one port / %1 at once)")
                        .arg(n),
                    millis(oneUnitCpu, 1) + QStringLiteral(", ") + fixed(oneShare, 2) + QStringLiteral(" % of a core / ")
                        + millis(manyUnitCpu, 1) + QStringLiteral(", ") + fixed(manyShare, 2)
                        + QStringLiteral(" % a unit (the process %1 %)").arg(fixed(manyProcess, 1)),
                    {}, {}, {}, QStringLiteral("≤ 2 % of a core a unit"),
                    verdict(clean && oneShare <= 2.0 && manyShare <= 2.0)});
    const double oneWait = 100.0 * one.waitingCpuMs / one.waitingMs;
    const double manyWaitProcess = 100.0 * many.waitingCpuMs / many.waitingMs;
    const double manyWait = manyWaitProcess / n;
    rows.push_back({QStringLiteral("6. station, processor time waiting for a power-on, devices on past their window "
                                   "(%1 s: one port / %2 ports)")
                        .arg(fixed(one.waitingMs / 1000.0))
                        .arg(n),
                    fixed(oneWait, 3) + QStringLiteral(" % of a core / ") + fixed(manyWait, 3)
                        + QStringLiteral(" % a port (the process %1 %)").arg(fixed(manyWaitProcess, 2)),
                    {}, {}, {}, QStringLiteral("≤ 2 % of a core a port"), verdict(oneWait <= 2.0 && manyWait <= 2.0)});
    if (options.rounds > 1) {
        const double oneBetween = 100.0 * one.betweenCpuMs / one.betweenMs;
        const double manyBetween = 100.0 * many.betweenCpuMs / many.betweenMs;
        rows.push_back({QStringLiteral("6. station, processor time between units, devices off (the look that finds "
                                       "each gone, a new write session): one port / %1 ports")
                            .arg(n),
                        fixed(oneBetween, 3) + QStringLiteral(" % of a core / ") + fixed(manyBetween / n, 3)
                            + QStringLiteral(" % a port (the process %1 %)").arg(fixed(manyBetween, 2)),
                        {}, {}, {}, {}, {}});
    }
    rows.push_back({QStringLiteral("6. station, the working reply's last byte to the unit's line printed (its frame "
                                   "end, the log line on disk, the line), median one port / %1 ports")
                        .arg(n),
                    millis(median(field(one, &Unit::tailMs))) + QStringLiteral(" / ")
                        + millis(median(field(many, &Unit::tailMs))),
                    millis(median(field(one, &Unit::tailFloorMs))) + QStringLiteral(" (silence and poll)"), {}, {},
                    {}, {}});
    return rows;
}

} // namespace bench
