#include "latency_bench.h"

#include "protocol_floor.h"

#include "stats.h"

#include "devsim/device_model.h"
#include "link/session_events.h"
#include "link/timed_waits.h"
#include "support/wire_device.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace quorvex;
using namespace quorvex::qt;

constexpr int kQuietMs = 300; // between commands: the send command's reply lands in here
constexpr int kAfterReadMs = 30; // after a read of the CPU measure: its frame's collector has ended

// The frame publications as the UI thread runs them. A publication writes the
// frame into the receive box, whose change handlers run right then; the watch's
// handler, connected after the application's own, stamps the clock, and the
// framing sets frameReady := 1 as soon as the write returns. That frameReady
// then reads 1 is checked by a piece of work posted to the UI thread's session
// queue, which runs once the publication's own work has ended and before the
// next command's send can clear it. The other write of the box, emptying it
// before a send, is the empty text.
class PublicationWatch : public QObject {
public:
    struct Publication {
        Clock::time_point at;
        int frameReady = 0; // -1 until checked
        std::string text;
        Clock::time_point lastByteSeenAt; // the frame's last byte announced on the UI thread
    };
    Clock::time_point lastByteSeenAt;

    explicit PublicationWatch(Application &app) : app_(app), announce_(app.session().port().onByte)
    {
        app.session().port().onByte = [this](int value) {
            lastByteSeenAt = Clock::now();
            announce_(value);
        };
        QObject::connect(app.window().receiveBox(), &EditBox::changed, this, [this] {
            const Clock::time_point at = Clock::now();
            const std::string text = app_.window().receiveBox()->bytes();
            if (text.empty())
                return;
            const std::size_t index = publications.size();
            publications.push_back({at, -1, text, lastByteSeenAt});
            SessionEvents::ofThisThread().post([this, index, alive = alive_] {
                if (*alive)
                    publications[index].frameReady = app_.session().link().frameReady;
            });
        });
    }
    ~PublicationWatch() override
    {
        *alive_ = false;
        app_.session().port().onByte = announce_;
    }

    std::vector<Publication> publications;

private:
    Application &app_;
    std::function<void(int)> announce_; // the port's own byte handler: into the framing
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// CPU time of one thread of this process so far, in nanoseconds (scheduler accounting).
std::optional<double> taskCpuNs(const QString &tid)
{
    QFile f(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const double ns = QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok ? std::optional<double>(ns) : std::nullopt;
}

std::map<QString, double> liveThreadsCpuNs()
{
    std::map<QString, double> out;
    for (const QString &tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (const auto ns = taskCpuNs(tid))
            out[tid] = *ns;
    }
    return out;
}

double processCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

struct CommandPlan {
    QString name;
    QPushButton *button;
    int exchanges;    // lines the command sends and whose replies it waits for
    bool firstOpen;   // the connect's own close, pause and open before its exchanges
    int connectedAfter;
    QStringList captionsAfter;
};

struct CommandRun {
    double measuredMs = 0;
    double floorMs = 0;
    bool ok = false;
};


class LatencyBench {
public:
    explicit LatencyBench(const LatencyOptions &options) : options_(options), watch_(bench_.app())
    {
        paceLinesAtWireSpeed(bench_.device, Bench::demoDevice());
        MainWindow &w = bench_.window();
        const QStringList idle = kIdle;
        const QStringList linked = kConnectedIdle;
        commands_ = {
            {QStringLiteral("connect"), w.connectButton(), 3, true, 1, linked},
            {QStringLiteral("read"), w.readButton(), 1, false, 1, linked},
            {QStringLiteral("set"), w.setButton(), 1, false, 1, linked},
            {QStringLiteral("send"), w.sendButton(), 0, false, 1, linked},
            {QStringLiteral("disconnect"), w.connectButton(), 1, false, 0, idle},
        };
    }

    std::vector<Row> run()
    {
        std::map<QString, std::vector<CommandRun>> runs;
        for (int round = 0; round < options_.rounds; ++round) {
            for (const CommandPlan &c : commands_)
                runs[c.name].push_back(runCommand(c));
        }
        const CollectorCost cost = topUpFrames();
        quiet();

        std::vector<Row> rows;
        for (const CommandPlan &c : commands_)
            rows.push_back(latencyRow(c.name, runs[c.name]));
        rows.push_back(pollRow());
        appendFrameRows(rows, cost);
        appendWaitRows(rows);
        return rows;
    }

private:
    struct CollectorCost {
        double cpuMsPerFrame = std::nan("");
        double readerCpuMsPerFrame = std::nan(""); // the serial port's reader threads
        int frames = 0;
        std::vector<double> frameLengthsMs;
    };

    // An idle event loop, as the application's own between commands (QTest::qWait
    // would sleep in 10-ms steps without dispatching, delaying publications).
    void quiet() { idle(kQuietMs); }
    void idle(int durationMs)
    {
        QEventLoop loop;
        QTimer::singleShot(durationMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }

    CommandRun runCommand(const CommandPlan &c)
    {
        quiet();
        const std::size_t lines0 = bench_.device.receivedLines().size();
        const std::size_t replies0 = bench_.device.sentReplies().size();
        const int messages0 = int(bench_.messages->messages().size());
        bench_.click(c.button);
        const Clock::time_point end = Clock::now();

        CommandRun r;
        r.measuredMs = ms(end - bench_.clickedAt());
        const auto lines = bench_.device.receivedLines();
        const auto replies = bench_.device.sentReplies();
        r.ok = bench_.link().connected == c.connectedAfter && bench_.captions() == c.captionsAfter
            && bench_.allButtonsEnabled() && int(bench_.messages->messages().size()) == messages0
            && lines.size() - lines0 >= std::size_t(c.exchanges) && replies.size() - replies0 >= std::size_t(c.exchanges);
        r.floorMs = c.firstOpen ? kPauseMs : 0.0;
        if (c.exchanges == 0)
            r.floorMs += kPauseMs; // the reopen; the command ends once the line is handed to the driver
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE")) {
            QString offsets;
            for (std::size_t i = lines0; i < lines.size(); ++i)
                offsets += QStringLiteral(" line %1").arg(ms(lines[i].at - bench_.clickedAt()), 0, 'f', 2);
            for (std::size_t i = replies0; i < replies.size(); ++i)
                offsets += QStringLiteral(" last byte %1").arg(ms(replies[i].lastByteAt - bench_.clickedAt()), 0, 'f', 2);
            if (!watch_.publications.empty())
                offsets += QStringLiteral(" published %1").arg(ms(watch_.publications.back().at - bench_.clickedAt()), 0, 'f', 2);
            std::fprintf(stderr, "%s: %.2f ms%s\n", qPrintable(c.name), r.measuredMs, qPrintable(offsets));
        }
        for (int i = 0; r.ok && i < c.exchanges; ++i) {
            const auto &line = lines[lines0 + std::size_t(i)];
            const auto &reply = replies[replies0 + std::size_t(i)];
            const double wire = wireMs(line.line.size()) + wireMs(reply.bytes.size()) + kSilenceMs;
            r.floorMs += kPauseMs + toPolls(wire) * kPollMs;
            sends_.push_back(line.at);
            floorPolls_.push_back(toPolls(wire));
        }
        return r;
    }

    // Reads until the run holds enough frames; the frame collectors' CPU is
    // measured over these reads: the process's CPU less that of every thread
    // that lived through them (the UI thread, the device's thread, Qt's own)
    // and less that of the serial port's reader threads (one for every open of
    // the port), which leaves the threads that began and ended within: the
    // collectors. A reader thread lives from an open to the next close, so it
    // is seen, with its CPU so far, after every read: the frame's collector has
    // ended by then (a tick after its hand-over), the port is still open.
    CollectorCost topUpFrames()
    {
        quiet();
        const std::size_t published0 = watch_.publications.size();
        const std::size_t replies0 = bench_.device.sentReplies().size();
        const std::map<QString, double> threads0 = liveThreadsCpuNs();
        const double process0 = processCpuNs();
        std::map<QString, double> seenAfterReads; // each thread's CPU when last seen after a read
        while (int(watch_.publications.size()) < options_.frames) {
            bench_.click(bench_.window().readButton());
            idle(kAfterReadMs);
            for (const auto &[tid, ns] : liveThreadsCpuNs())
                seenAfterReads[tid] = ns;
        }
        quiet();
        const double process1 = processCpuNs();
        const std::map<QString, double> threads1 = liveThreadsCpuNs();
        double survivors = 0;
        for (const auto &[tid, ns] : threads1) {
            if (auto it = threads0.find(tid); it != threads0.end())
                survivors += ns - it->second;
        }
        double readers = 0;
        for (const auto &[tid, ns] : seenAfterReads) {
            const auto before = threads0.find(tid);
            const auto after = threads1.find(tid);
            if (before != threads0.end() && after != threads1.end())
                continue; // lived through the reads: counted above
            const double last = after != threads1.end() ? after->second : ns;
            readers += last - (before != threads0.end() ? before->second : 0.0);
        }
        CollectorCost cost;
        cost.frames = int(watch_.publications.size() - published0);
        if (cost.frames > 0) {
            cost.cpuMsPerFrame = (process1 - process0 - survivors - readers) / 1e6 / cost.frames;
            cost.readerCpuMsPerFrame = readers / 1e6 / cost.frames;
        }
        const auto replies = bench_.device.sentReplies();
        for (std::size_t i = 0; i < std::size_t(cost.frames) && replies0 + i < replies.size(); ++i)
            cost.frameLengthsMs.push_back(ms(watch_.publications[published0 + i].at - replies[replies0 + i].firstByteAt));
        return cost;
    }

    Row latencyRow(const QString &name, const std::vector<CommandRun> &runs) const
    {
        std::vector<double> measured, floors, ratios;
        int failed = 0;
        for (const CommandRun &r : runs) {
            if (!r.ok) {
                ++failed;
                continue;
            }
            measured.push_back(r.measuredMs);
            floors.push_back(r.floorMs);
            ratios.push_back(r.measuredMs / r.floorMs);
        }
        const double ratio = median(ratios);
        Row row;
        row.figure = QStringLiteral("1. %1, click to idle (median of %2%3)")
                         .arg(name)
                         .arg(measured.size())
                         .arg(failed ? QStringLiteral(", %1 failed").arg(failed) : QString());
        row.tool = millis(median(measured));
        row.reference = millis(median(floors));
        row.ratio = fixed(ratio, 3);
        row.target = QStringLiteral("≤ 1.03");
        row.met = verdict(!failed && ratio <= 1.03);
        return row;
    }

    // Which poll saw each exchange's frame, against the poll the floor allows.
    Row pollRow() const
    {
        int late = 0;
        int counted = 0;
        // A frame's publication is matched to its exchange by the send before it.
        std::size_t p = 0;
        for (std::size_t i = 0; i < sends_.size(); ++i) {
            while (p < watch_.publications.size() && watch_.publications[p].at < sends_[i])
                ++p;
            if (p == watch_.publications.size())
                break;
            const double used = toPolls(ms(watch_.publications[p].at - sends_[i]));
            ++counted;
            if (used > floorPolls_[i])
                ++late;
        }
        Row row;
        row.figure = QStringLiteral("1. exchanges whose frame missed the floor's poll");
        row.tool = QStringLiteral("%1 of %2").arg(late).arg(counted);
        return row;
    }

    void appendFrameRows(std::vector<Row> &rows, const CollectorCost &cost) const
    {
        // Every reply of the run, in order, against the publications in order.
        const auto replies = bench_.device.sentReplies();
        std::vector<double> ends;
        int mismatched = 0;
        for (std::size_t i = 0; i < replies.size() && i < watch_.publications.size(); ++i) {
            const auto &pub = watch_.publications[i];
            if (pub.frameReady != 1 || pub.text != replies[i].bytes) {
                ++mismatched;
                continue;
            }
            ends.push_back(ms(pub.at - replies[i].lastByteAt));
            if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
                std::fprintf(stderr, "frame %zu: %.2f ms (seen +%.3f, silence and hand-over %.3f), %s\n", i,
                             ends.back(), ms(pub.lastByteSeenAt - replies[i].lastByteAt),
                             ms(pub.at - pub.lastByteSeenAt), replies[i].bytes.substr(0, 14).c_str());
        }
        const double med = median(ends);
        const double p99 = percentile(ends, 0.99);
        const QString n = QStringLiteral("%1 frames%2").arg(ends.size()).arg(
            mismatched ? QStringLiteral(", %1 unmatched").arg(mismatched) : QString());
        rows.push_back({QStringLiteral("2. frame end, last byte written to the frame in the receive box, median (%1)").arg(n),
                        millis(med, 2), millis(kSilenceMs, 0), {}, fixed(med / kSilenceMs, 3),
                        QStringLiteral("≤ 84 ms"), verdict(int(ends.size()) >= 200 && med <= 84.0)});
        rows.push_back({QStringLiteral("2. frame end, 99th percentile"), millis(p99, 2), millis(kSilenceMs, 0), {},
                        fixed(p99 / kSilenceMs, 3), QStringLiteral("≤ 90 ms"),
                        verdict(int(ends.size()) >= 200 && p99 <= 90.0)});
        const auto breakdown = [&](const char *what, auto part) {
            std::vector<double> v;
            for (std::size_t i = 0; i < replies.size() && i < watch_.publications.size(); ++i)
                v.push_back(part(watch_.publications[i], replies[i]));
            rows.push_back({QStringLiteral("2. of which %1, median / 99th percentile").arg(QLatin1String(what)),
                            millis(median(v), 2) + QStringLiteral(" / ") + millis(percentile(v, 0.99), 2),
                            {}, {}, {}, {}, {}});
        };
        using Pub = PublicationWatch::Publication;
        using Sent = quorvex::devsim::SentReply;
        breakdown("last byte written to last byte announced on the UI thread",
              [](const Pub &p, const Sent &r) { return ms(p.lastByteSeenAt - r.lastByteAt); });
        breakdown("last byte announced to the frame in the receive box (the silence, the hand-over, the write)",
              [](const Pub &p, const Sent &) { return ms(p.at - p.lastByteSeenAt); });
        rows.push_back({QStringLiteral("2. frame end, fastest and slowest"),
                        millis(percentile(ends, 0.0), 2) + QStringLiteral(" / ") + millis(percentile(ends, 1.0), 2),
                        {}, {}, {}, {}, {}});
        const double length = median(cost.frameLengthsMs);
        rows.push_back({QStringLiteral("4. frame collector CPU per frame, next to the frame's length (%1 frames)")
                            .arg(cost.frames),
                        millis(cost.cpuMsPerFrame), millis(length) + QStringLiteral(" (first byte to the frame in the receive box)"), {},
                        fixed(cost.cpuMsPerFrame / length, 2) + QStringLiteral(" core"), {}, {}});
        rows.push_back({QStringLiteral("4. serial port reader thread CPU per frame (one open of the port a frame)"),
                        millis(cost.readerCpuMsPerFrame, 2), {}, {}, {}, {}, {}});
    }

    // How late the two waits of every command come back, idle, in this process,
    // and what the close and open around every reopen pause cost.
    void appendWaitRows(std::vector<Row> &rows)
    {
        std::vector<double> closeMs, openMs;
        SerialPortService &port = bench_.app().session().port();
        for (int i = 0; i < options_.waitSamples200; ++i) {
            quiet();
            const Clock::time_point t0 = Clock::now();
            port.close();
            const Clock::time_point t1 = Clock::now();
            const bool opened = bool(port.open());
            const Clock::time_point t2 = Clock::now();
            if (!opened)
                continue;
            closeMs.push_back(ms(t1 - t0));
            openMs.push_back(ms(t2 - t1));
        }
        rows.push_back({QStringLiteral("1. port close / open, median (%1 reopens)").arg(closeMs.size()),
                        millis(median(closeMs), 2) + QStringLiteral(" / ") + millis(median(openMs), 2),
                        {}, {}, {}, {}, {}});
        rows.push_back({QStringLiteral("1. port close / open, 99th percentile"),
                        millis(percentile(closeMs, 0.99), 2) + QStringLiteral(" / ") + millis(percentile(openMs, 0.99), 2),
                        {}, {}, {}, {}, {}});

        for (const auto &[duration, count] : {std::pair{20, options_.waitSamples20}, std::pair{200, options_.waitSamples200}}) {
            std::vector<double> late;
            for (int i = 0; i < count; ++i) {
                const Clock::time_point t0 = Clock::now();
                pumpWait(duration);
                late.push_back(ms(Clock::now() - t0) - duration);
            }
            rows.push_back({QStringLiteral("1. pumpWait(%1) lateness, median / 99th percentile (%2 waits)")
                                .arg(duration)
                                .arg(count),
                            millis(median(late), 3) + QStringLiteral(" / ") + millis(percentile(late, 0.99), 3),
                            millis(0, 0), {}, {}, QStringLiteral("never early"),
                            verdict(percentile(late, 0.0) >= 0.0)});
        }
    }

    LatencyOptions options_;
    Bench bench_;
    PublicationWatch watch_;
    std::vector<CommandPlan> commands_;
    std::vector<Clock::time_point> sends_; // every exchange's send, as the device saw it
    std::vector<double> floorPolls_;
};

} // namespace

std::vector<Row> runLatencyBench(const LatencyOptions &options)
{
    LatencyBench bench(options);
    return bench.run();
}

} // namespace bench
