/*
 * Times a command-line program against simulated devices that live in this process and turns the
 * samples into table rows. The constructor starts the devices and paces them, and run() refuses to
 * measure unless they all came up. It first compares start-up and memory with a program that
 * prints one line, then times writes to one port and to all ports in alternating rounds. Timed
 * launches and memory readings are separate runs, because tracing a process slows it. The first
 * device's records are shared by the measurements, so they are cleared before each launch whose
 * lines are read back.
 */
#include "cli_bench.h"

#include "protocol_floor.h"
#include "stats.h"

#include "devsim/device_server.h"

#include <QFile>
#include <QProcess>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

// The launched programs inherit this environment, including the runtime folder that main() sets
// before anything else, so they look for virtual ports in the same place as the devices here.
extern char **environ;

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
namespace devsim = quorvex::devsim;

// An exitCode of -1 covers a program that did not start, crashed or ran out of time. startedAt is
// on the same clock as the devices' records, so the two can be subtracted.
struct Run {
    double ms = 0;
    int exitCode = -1;
    Clock::time_point startedAt;
};

// Exec to exit, as a script sees it.
Run runProcess(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    // Errors show up on the bench's own standard error, while standard output stays in the
    // QProcess and is dropped, which keeps it out of the printed table.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const Clock::time_point t0 = Clock::now();
    process.start();
    // Blocks for up to two minutes. A program still running then is reported as -1 and killed when
    // the QProcess is destroyed on return.
    const bool finished = process.waitForFinished(120000);
    Run run;
    run.startedAt = t0;
    run.ms = ms(Clock::now() - t0);
    run.exitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// A program's command line as execve takes it.
struct Argv {
    // The pointers refer into the byte arrays, so the object must outlive the call that launches
    // the program. For a program /x/cli with --version they are "/x/cli", "--version" and the
    // closing null.
    Argv(const QString &program, const QStringList &args)
    {
        bytes.push_back(QFile::encodeName(program));
        for (const QString &arg : args)
            bytes.push_back(arg.toUtf8());
        for (QByteArray &b : bytes)
            pointers.push_back(b.data());
        pointers.push_back(nullptr);
    }
    std::vector<QByteArray> bytes;
    std::vector<char *> pointers;
};

// ms stays NaN when the program could not be spawned or waited for; a program killed by a signal
// has a time but an exitCode of -1.
struct Launch {
    double ms = std::nan("");
    int exitCode = -1;
    Clock::time_point startedAt;
};

// Exec to exit, standard output to /dev/null.
Launch launch(const QString &program, const QStringList &args)
{
    Argv argv(program, args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Launch out;
    // The clock starts after the arguments and file actions are ready, so only the spawn, the
    // program's run and its reaping are timed.
    out.startedAt = Clock::now();
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the program must be given as a path.
    const int spawned = posix_spawn(&pid, argv.pointers[0], &actions, nullptr, argv.pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid)
        return out;
    out.ms = ms(Clock::now() - out.startedAt);
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// The program's own peak resident memory (VmHWM), read when it is about to
// exit. Not wait4's maxrss: that keeps the high-water mark from before the
// exec, which for a child of this process is the bench's own memory. The
// child is traced, so its exit can be stopped while its memory is still
// there; the stops cost time, so this run is not the one that is timed.
double peakResidentMiB(const QString &program, const QStringList &args)
{
    // Built before the fork: this process has other threads, and an allocation in the child could
    // wait forever on a lock that one of them held at that moment.
    Argv argv(program, args);
    // The descriptor itself closes on exec, but the copy that dup2 makes as standard output does
    // not, so the program starts with just that one.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(devNull, STDOUT_FILENO);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execve(argv.pointers[0], argv.pointers.data(), environ);
        ::_exit(127);
    }
    ::close(devNull);
    if (pid < 0)
        return std::nan("");
    double peak = std::nan("");
    int status = 0;
    bool optionsSet = false;
    // Each pass handles one stop of the child. The wait that ends the loop reports its exit or
    // death and so also reaps it. If the exec fails, the child leaves with 127 without stopping
    // and the result stays NaN.
    while (::waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        int pass = 0; // a signal meant for the program goes on to it
        // A traced child stops with SIGTRAP once its exec succeeds, the first moment at which the
        // exit event can be requested for the new program. Both this stop and the exit event
        // continue with signal 0, since passing SIGTRAP on would kill the program.
        if (!optionsSet && WSTOPSIG(status) == SIGTRAP) { // the exec
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void *>(long(PTRACE_O_TRACEEXIT)));
            optionsSet = true;
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            QFile file(QStringLiteral("/proc/%1/status").arg(pid));
            if (file.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : file.readAll().split('\n')) {
                    // A line "VmHWM: 8192 kB" is cut to "8192 kB", then to "8192", and gives 8
                    // MiB.
                    if (line.startsWith("VmHWM:"))
                        peak = line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0; // kB
                }
            }
        } else {
            pass = WSTOPSIG(status);
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(long(pass)));
    }
    return peak;
}

QString mib(double value) { return fixed(value) + QStringLiteral(" MiB"); }
QString timesFloor(double value, double floor) { return fixed(value / floor, 2) + QStringLiteral(" x floor"); }

// Owns the devices for the whole measurement. devices_ and names_ run in parallel, cli-1 first,
// and the first device serves every single-port measurement.
class CliBench {
public:
    explicit CliBench(const CliBenchOptions &options) : options_(options)
    {
        devsim::DeviceOptions demo;
        demo.demo = true;
        for (int i = 1; i <= options.ports; ++i) {
            auto device = std::make_unique<devsim::DeviceServer>(devsim::ServerOptions {demo, false});
            const QString name = QStringLiteral("cli-%1").arg(i);
            // A failed start leaves devices_ shorter than options.ports, which run() detects and
            // answers with a single note row.
            if (!device->start(name.toStdString()))
                return;
            paceLinesAtWireSpeed(*device, demo);
            names_ << name;
            devices_.push_back(std::move(device));
        }
    }

    std::vector<Row> run()
    {
        if (int(devices_.size()) != options_.ports)
            return {noteRow(QStringLiteral("5. quorvex-cli: the simulated devices did not start"))};
        std::vector<Row> rows = startupAndMemory();
        std::vector<double> single, floors, ratios, eight;
        int failed = 0;
        for (int round = 0; round < options_.rounds; ++round) {
            // The value changes with the round, 1000 to 1006 for seven rounds, so a single-port
            // write does not repeat what the round before left on the device.
            const QString timeout = QStringLiteral("timeout=%1").arg(1000 + round);
            // One port, its exchanges against their floor.
            devsim::DeviceServer &first = *devices_.front();
            // With the records emptied, index 0 is this run's first exchange, and line i pairs
            // with reply i below.
            first.clearRecords();
            const Run one = runProcess(options_.cliPath, {QStringLiteral("write"), QStringLiteral("--port"), names_.front(),
                                                          QStringLiteral("--set"), timeout});
            const auto lines = first.receivedLines();
            const auto replies = first.sentReplies();
            // Any other count would pair lines with the wrong replies or give a floor for
            // different work, so the run is counted as failed and adds to none of the three lists.
            if (one.exitCode != 0 || lines.size() != 6 || replies.size() != 6) {
                ++failed;
            } else {
                // The connect's first open, then six exchanges: enter settings,
                // version, query, set line, read-back, working line.
                double floor = kPauseMs;
                for (std::size_t i = 0; i < lines.size(); ++i)
                    floor += exchangeFloorMs(lines[i].line.size(), replies[i].bytes.size());
                single.push_back(one.ms);
                floors.push_back(floor);
                // The ratio is taken within each round and its median reported, so every run is
                // held against the floor of its own bytes. A run of 2060 ms over a floor of 2000
                // ms gives 1.03, just within the target.
                ratios.push_back(one.ms / floor);
                if (qEnvironmentVariableIsSet("BENCH_VERBOSE")) {
                    QString offsets;
                    for (std::size_t i = 0; i < lines.size(); ++i)
                        offsets += QStringLiteral(" line %1 / last byte %2").arg(ms(lines[i].at - one.startedAt), 0, 'f', 1).arg(ms(replies[i].lastByteAt - one.startedAt), 0, 'f', 1);
                    std::fprintf(stderr, "cli write: %.2f ms, floor %.2f ms:%s\n", one.ms, floor, qPrintable(offsets));
                }
            }
            // All ports at once.
            QStringList args = {QStringLiteral("write")};
            // One process receives every port, and the single setting after them applies to the
            // whole list.
            for (const QString &name : names_)
                args << QStringLiteral("--port") << name;
            args << QStringLiteral("--set") << timeout;
            const Run all = runProcess(options_.cliPath, args);
            // Both kinds of write share the failure count, so one failed run of either kind denies
            // the target to both rows.
            if (all.exitCode != 0)
                ++failed;
            else
                eight.push_back(all.ms);
            if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
                std::fprintf(stderr, "cli write, %d ports: %.2f ms\n", options_.ports, all.ms);
        }

        const QString failures = failed ? QStringLiteral(", %1 failed").arg(failed) : QString();
        const double ratio = median(ratios);
        rows.push_back({QStringLiteral("5. quorvex-cli write with read-back, exec to exit (median of %1%2)")
                            .arg(single.size())
                            .arg(failures),
                        millis(median(single)), millis(median(floors)), {}, fixed(ratio, 3), QStringLiteral("≤ 1.03"),
                        verdict(!failed && ratio <= 1.03)});
        // If one port takes 2000 ms, all ports together may take up to 2200 ms.
        const double parallel = median(eight) / median(single);
        rows.push_back({QStringLiteral("5. quorvex-cli write, %1 ports at once against one (median of %2)")
                            .arg(options_.ports)
                            .arg(eight.size()),
                        millis(median(eight)), millis(median(single)) + QStringLiteral(" (one port)"), {},
                        fixed(parallel, 3), QStringLiteral("≤ 1.10"), verdict(!failed && parallel <= 1.10)});
        return rows;
    }

private:
    // What one build of the program costs before the protocol's own time.
    struct Costs {
        // The four lists grow together, one entry for each successful measure() call.
        std::vector<double> versionMs, readStartMs, versionMiB, readMiB;
        int failed = 0;
    };

    // --version exec to exit; a read of the first device from exec to its
    // first line on the wire, less the two pauses of 200 ms that come first
    // (the connect's open and the first exchange's reopen); the peak memory of each.
    void measure(const QString &program, Costs &costs)
    {
        const QStringList versionArgs = {QStringLiteral("--version")};
        const QStringList readArgs = {QStringLiteral("read"), QStringLiteral("--port"), names_.front()};
        const Launch version = launch(program, versionArgs);
        devsim::DeviceServer &device = *devices_.front();
        // Cleared between the two launches, so the front record is the first line this read sent.
        device.clearRecords();
        const Launch read = launch(program, readArgs);
        const auto lines = device.receivedLines();
        if (version.exitCode != 0 || read.exitCode != 0 || lines.empty()) {
            ++costs.failed;
            return;
        }
        costs.versionMs.push_back(version.ms);
        costs.readStartMs.push_back(ms(lines.front().at - read.startedAt) - 2 * kPauseMs);
        // The memory runs come after the timed ones. The traced read also talks to the device, and
        // the lines it leaves are removed by the next clearRecords().
        costs.versionMiB.push_back(peakResidentMiB(program, versionArgs));
        costs.readMiB.push_back(peakResidentMiB(program, readArgs));
    }

    std::vector<Row> startupAndMemory()
    {
        std::vector<double> floorMs, floorMiB;
        Costs after, before;
        const bool withBefore = !options_.beforePath.isEmpty();
        // Each round launches the floor program and every build once, so a slow spell of the
        // machine falls on all of them rather than on one.
        for (int round = 0; round < options_.startupRounds; ++round) {
            const Launch floor = launch(options_.floorPath, {});
            if (floor.exitCode == 0) {
                floorMs.push_back(floor.ms);
                floorMiB.push_back(peakResidentMiB(options_.floorPath, {}));
            }
            if (withBefore)
                measure(options_.beforePath, before);
            measure(options_.cliPath, after);
        }
        const double fMs = median(floorMs), fMiB = median(floorMiB);
        std::vector<Row> rows;
        // Without a target the goal and verdict cells stay empty, so the earlier build is shown
        // for comparison and not judged.
        const auto add = [&](const Costs &c, const QString &which, bool target) {
            const QString failures = c.failed ? QStringLiteral(", %1 failed").arg(c.failed) : QString();
            const double v = median(c.versionMs), r = median(c.readStartMs);
            const double vm = median(c.versionMiB), rm = median(c.readMiB);
            const QString goal = target ? QStringLiteral("≤ 2 x floor") : QString();
            rows.push_back({QStringLiteral("5. quorvex-cli%1 --version, exec to exit (median of %2%3)").arg(which).arg(c.versionMs.size()).arg(failures),
                            millis(v, 2), millis(fMs, 2) + QStringLiteral(" (a line printed)"), {}, timesFloor(v, fMs), goal,
                            target ? verdict(!c.failed && v <= 2 * fMs) : QString()});
            rows.push_back({QStringLiteral("5. quorvex-cli%1 read, exec to its first line less the 2 pauses (median of %2)").arg(which).arg(c.readStartMs.size()),
                            millis(r, 2), millis(fMs, 2) + QStringLiteral(" (a line printed)"), {}, timesFloor(r, fMs), goal,
                            target ? verdict(!c.failed && r <= 2 * fMs) : QString()});
            // The larger of the two peaks decides: with a floor of 4 MiB, both must stay within 8
            // MiB.
            rows.push_back({QStringLiteral("5. quorvex-cli%1 peak resident memory, --version / read").arg(which),
                            mib(vm) + QStringLiteral(" / ") + mib(rm), mib(fMiB), {},
                            timesFloor(vm, fMiB) + QStringLiteral(" / ") + timesFloor(rm, fMiB), goal,
                            target ? verdict(!c.failed && std::max(vm, rm) <= 2 * fMiB) : QString()});
        };
        if (withBefore)
            add(before, QStringLiteral(" before"), false);
        // The order of these calls is the order in the table, because main() sorts the rows stably
        // by their item number.
        add(after, QString(), true);
        return rows;
    }


    CliBenchOptions options_;
    std::vector<std::unique_ptr<devsim::DeviceServer>> devices_;
    QStringList names_;
};

} // namespace

// The temporary lives until run() has returned, so the devices exist for as long as any launched
// program needs them.
std::vector<Row> runCliBench(const CliBenchOptions &options) { return CliBench(options).run(); }

} // namespace bench
