#include "cli_bench.h"

#include "protocol_floor.h"
#include "stats.h"

#include "devsim/device_server.h"

#include <QProcess>

#include <chrono>
#include <cstdio>
#include <memory>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
namespace devsim = quorvex::devsim;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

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
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const Clock::time_point t0 = Clock::now();
    process.start();
    const bool finished = process.waitForFinished(120000);
    Run run;
    run.startedAt = t0;
    run.ms = ms(Clock::now() - t0);
    run.exitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

class CliBench {
public:
    explicit CliBench(const CliBenchOptions &options) : options_(options)
    {
        devsim::DeviceOptions demo;
        demo.demo = true;
        for (int i = 1; i <= options.ports; ++i) {
            auto device = std::make_unique<devsim::DeviceServer>(devsim::ServerOptions {demo, false});
            const QString name = QStringLiteral("cli-%1").arg(i);
            if (!device->start(name))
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
        std::vector<double> startup;
        for (int i = 0; i < 5; ++i)
            startup.push_back(runProcess(options_.cliPath, {QStringLiteral("--version")}).ms);

        std::vector<double> single, floors, ratios, eight;
        int failed = 0;
        for (int round = 0; round < options_.rounds; ++round) {
            const QString timeout = QStringLiteral("timeout=%1").arg(1000 + round);
            // One port, its exchanges against their floor.
            devsim::DeviceServer &first = *devices_.front();
            first.clearRecords();
            const Run one = runProcess(options_.cliPath, {QStringLiteral("write"), QStringLiteral("--port"), names_.front(),
                                                          QStringLiteral("--set"), timeout});
            const auto lines = first.receivedLines();
            const auto replies = first.sentReplies();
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
            for (const QString &name : names_)
                args << QStringLiteral("--port") << name;
            args << QStringLiteral("--set") << timeout;
            const Run all = runProcess(options_.cliPath, args);
            if (all.exitCode != 0)
                ++failed;
            else
                eight.push_back(all.ms);
            if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
                std::fprintf(stderr, "cli write, %d ports: %.2f ms\n", options_.ports, all.ms);
        }

        std::vector<Row> rows;
        const QString failures = failed ? QStringLiteral(", %1 failed").arg(failed) : QString();
        const double ratio = median(ratios);
        rows.push_back({QStringLiteral("5. quorvex-cli write with read-back, exec to exit (median of %1%2)")
                            .arg(single.size())
                            .arg(failures),
                        millis(median(single)), millis(median(floors)), {}, fixed(ratio, 3), QStringLiteral("≤ 1.03"),
                        verdict(!failed && ratio <= 1.03)});
        const double parallel = median(eight) / median(single);
        rows.push_back({QStringLiteral("5. quorvex-cli write, %1 ports at once against one (median of %2)")
                            .arg(options_.ports)
                            .arg(eight.size()),
                        millis(median(eight)), millis(median(single)) + QStringLiteral(" (one port)"), {},
                        fixed(parallel, 3), QStringLiteral("≤ 1.10"), verdict(!failed && parallel <= 1.10)});
        rows.push_back({QStringLiteral("5. quorvex-cli --version, exec to exit (median of %1)").arg(startup.size()),
                        millis(median(startup)), {}, {}, {}, {}, {}});
        return rows;
    }

private:
    CliBenchOptions options_;
    std::vector<std::unique_ptr<devsim::DeviceServer>> devices_;
    QStringList names_;
};

} // namespace

std::vector<Row> runCliBench(const CliBenchOptions &options) { return CliBench(options).run(); }

} // namespace bench
