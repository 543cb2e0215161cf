// quorvex-bench: measures the tool against the floor that its protocol sets and
// against a peer program, and prints one table. ./bench.sh builds and runs it.
//
//   quorvex-bench --display :97 [--rounds N] [--frames N] [--startup-rounds N] [--window-before PROGRAM]
//                 [--cli-rounds N] [--cli-before PROGRAM] [--station-rounds N] [--station-ports N]
//                 [--no-startup] [--no-latency] [--no-cli] [--no-station]
//
// Items 1, 2 and 4 run in this process on the real window (offscreen) and the
// simulated device over a pseudo-terminal; item 3 launches the programs on the
// X display given (an Xvfb that the caller started); item 5 runs quorvex-cli as
// a process against simulated devices in this process; item 6 runs quorvex-cli
// station as a process against simulated devices that it powers off and on.

#include "cli_bench.h"
#include "latency_bench.h"
#include "startup_bench.h"
#include "station_bench.h"
#include "stats.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

#ifndef QUORVEX_TOOL_PATH
#error "QUORVEX_TOOL_PATH names the tool's program"
#endif

namespace {

// The machine's CPU accounting (/proc/stat, all processors): busy and stolen
// time count what the run competed with; a hypervisor's steal stalls any thread.
struct CpuTimes {
    double busy = 0;
    double steal = 0;
    double total = 0;
};

CpuTimes cpuTimes()
{
    QFile f(QStringLiteral("/proc/stat"));
    CpuTimes t;
    if (!f.open(QIODevice::ReadOnly))
        return t;
    const QList<QByteArray> fields = f.readLine().simplified().split(' ');
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const double v = fields[i].toDouble();
        if (i == 8)
            t.steal = v;
        else if (i != 4 && i != 5 && i <= 8) // neither idle nor waiting for I/O
            t.busy += v;
        if (i <= 8)
            t.total += v;
    }
    return t;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0) : QString();
}

} // namespace

int main(int argc, char *argv[])
{
    // A runtime folder of its own, so the bench device is the only virtual port
    // and the first item of the port list.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption display(QStringLiteral("display"), QStringLiteral("X display for item 3."),
                                     QStringLiteral("display"));
    const QCommandLineOption rounds(QStringLiteral("rounds"), QStringLiteral("Command rounds (item 1)."),
                                    QStringLiteral("n"), QStringLiteral("12"));
    const QCommandLineOption frames(QStringLiteral("frames"), QStringLiteral("Frames in all (items 2, 4)."),
                                    QStringLiteral("n"), QStringLiteral("220"));
    const QCommandLineOption startupRounds(QStringLiteral("startup-rounds"),
                                           QStringLiteral("Launches of each program (item 3)."), QStringLiteral("n"),
                                           QStringLiteral("9"));
    const QCommandLineOption noStartup(QStringLiteral("no-startup"), QStringLiteral("Skip item 3."));
    const QCommandLineOption windowBefore(QStringLiteral("window-before"),
                                          QStringLiteral("An earlier build of the tool, measured beside it in item 3."),
                                          QStringLiteral("program"));
    const QCommandLineOption noLatency(QStringLiteral("no-latency"), QStringLiteral("Skip items 1, 2 and 4."));
    const QCommandLineOption cliRounds(QStringLiteral("cli-rounds"),
                                       QStringLiteral("Writes of one port and of eight (item 5)."), QStringLiteral("n"),
                                       QStringLiteral("7"));
    const QCommandLineOption noCli(QStringLiteral("no-cli"), QStringLiteral("Skip item 5."));
    const QCommandLineOption cliBefore(QStringLiteral("cli-before"),
                                       QStringLiteral("An earlier build of quorvex-cli, measured beside it in item 5."),
                                       QStringLiteral("program"));
    const QCommandLineOption stationRounds(QStringLiteral("station-rounds"),
                                           QStringLiteral("Units on each port, one port and many (item 6)."),
                                           QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption stationPorts(QStringLiteral("station-ports"),
                                          QStringLiteral("Ports of the station run against one (item 6)."),
                                          QStringLiteral("n"), QStringLiteral("32"));
    const QCommandLineOption noStation(QStringLiteral("no-station"), QStringLiteral("Skip item 6."));
    parser.addOptions({display, rounds, frames, startupRounds, noStartup, windowBefore, noLatency, cliRounds, noCli,
                       cliBefore, stationRounds, stationPorts, noStation});
    parser.process(app);

    std::printf("Quorvex benchmark: %s, %d cores, Qt %s\n\n", QSysInfo::prettyProductName().toUtf8().constData(),
                QThread::idealThreadCount(), qVersion());
    std::fflush(stdout);

    const CpuTimes cpu0 = cpuTimes();
    const QString load0 = loadAverage();
    std::vector<bench::Row> rows;
    if (!parser.isSet(noLatency)) {
        bench::LatencyOptions options;
        options.rounds = parser.value(rounds).toInt();
        options.frames = parser.value(frames).toInt();
        rows = bench::runLatencyBench(options);
    }
    if (!parser.isSet(noStartup)) {
        if (!parser.isSet(display)) {
            std::fprintf(stderr, "quorvex-bench: item 3 needs --display\n");
            return 2;
        }
        bench::StartupOptions options;
        options.display = parser.value(display);
        options.toolPath = QStringLiteral(QUORVEX_TOOL_PATH);
        options.floorPath = QStringLiteral(QUORVEX_FLOOR_PATH);
        options.peerPath = QStringLiteral("/usr/bin/cutecom");
        options.beforePath = parser.value(windowBefore);
        options.rounds = parser.value(startupRounds).toInt();
        const std::vector<bench::Row> more = bench::runStartupBench(options);
        rows.insert(rows.end(), more.begin(), more.end());
    }
    if (!parser.isSet(noCli)) {
        bench::CliBenchOptions options;
        options.cliPath = QStringLiteral(QUORVEX_CLI_PATH);
        options.floorPath = QStringLiteral(QUORVEX_LINE_FLOOR_PATH);
        options.beforePath = parser.value(cliBefore);
        options.rounds = parser.value(cliRounds).toInt();
        const std::vector<bench::Row> more = bench::runCliBench(options);
        rows.insert(rows.end(), more.begin(), more.end());
    }
    if (!parser.isSet(noStation)) {
        bench::StationBenchOptions options;
        options.cliPath = QStringLiteral(QUORVEX_CLI_PATH);
        options.rounds = std::max(1, parser.value(stationRounds).toInt());
        options.ports = std::max(1, parser.value(stationPorts).toInt());
        const std::vector<bench::Row> more = bench::runStationBench(options);
        rows.insert(rows.end(), more.begin(), more.end());
    }
    // By item, each item's rows in the order measured.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const bench::Row &a, const bench::Row &b) { return a.figure.left(2) < b.figure.left(2); });
    const CpuTimes cpu1 = cpuTimes();
    const double total = cpu1.total - cpu0.total;
    bench::Row machine;
    machine.figure = QStringLiteral("machine during the run, all processors (this run included)");
    machine.tool = QStringLiteral("%1 % busy, %2 % stolen, load %3 → %4")
                       .arg(bench::fixed(100.0 * (cpu1.busy - cpu0.busy) / total), bench::fixed(100.0 * (cpu1.steal - cpu0.steal) / total),
                            load0, loadAverage());
    rows.push_back(machine);
    bench::printTable(rows);
    return 0;
}
