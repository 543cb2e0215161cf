/*
 * Measures what several GUI programs cost to start and to keep open on an X display. Each program
 * is run as a child process, and its start-up time is the gap between the moment before exec and
 * the first new window map that xev reports. After one warm-up launch each and the timed rounds,
 * every program is launched once more, and its memory, threads and CPU time are read from /proc,
 * before and after it connects to the simulated device where it can. The results end up as table
 * rows. All waiting goes through a local event loop, because the map reports are only read while
 * events are processed.
 */
#include "startup_bench.h"

#include "stats.h"

#include "devsim/device_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Runs the event loop until `done` holds or `timeoutMs` has passed; true when it holds.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    // The condition is tested before the clock, so one that already holds returns at once, and one
    // that comes true during the last turn still counts. Each turn runs a nested loop for about 1
    // ms; a plain sleep would hold back the process signals and with them the time stamps MapWatch
    // takes.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The condition never holds, so this lasts the full time while events are still handled.
void sleepInLoop(int timeoutMs)
{
    waitFor([] { return false; }, timeoutMs);
}

// Every top-level window the X server maps, as xev reports it on the root
// window's substructure, stamped when its report reaches this process. Without
// a window manager a program's main window is mapped as a child of the root.
class MapWatch {
public:
    // One mapped window. The id stays the hexadecimal text xev printed, which is also the form
    // handed to xdotool.
    struct Mapped {
        Clock::time_point at;
        QString window;
    };

    // Blocks for the start and another half second. A failure is not reported here: the caller
    // must ask running() afterwards, and by then a stdbuf that could not find xev has exited too.
    explicit MapWatch(const QProcessEnvironment &env)
    {
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { read(); });
        // Line buffering, so each report leaves xev as soon as it is printed.
        process_.start(QStringLiteral("stdbuf"),
                       {QStringLiteral("-oL"), QStringLiteral("xev"), QStringLiteral("-root"), QStringLiteral("-event"),
                        QStringLiteral("substructure")});
        process_.waitForStarted(5000);
        sleepInLoop(500); // xev selects the root's events right after it connects
    }
    // Waits after the kill so that the child is gone before its QProcess member is destroyed.
    ~MapWatch()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }

    bool running() const { return process_.state() == QProcess::Running; }
    const std::vector<Mapped> &mapped() const { return mapped_; }

private:
    // One stamp serves the whole chunk that was read. A chunk may end in the middle of a line, so
    // the unfinished tail stays in pending_ until its newline arrives.
    void read()
    {
        const Clock::time_point at = Clock::now();
        pending_ += QString::fromLatin1(process_.readAllStandardOutput());
        qsizetype nl;
        while ((nl = pending_.indexOf(QLatin1Char('\n'))) >= 0) {
            const QString line = pending_.left(nl);
            pending_.remove(0, nl + 1);
            if (line.startsWith(QLatin1String("MapNotify event"))) {
                // A report takes two lines, and the second may come in a later chunk. The time of
                // the first is kept here so that the split does not delay the stamp.
                headerAt_ = at;
                continue;
            }
            // Only windows with "override NO" count, which leaves out override-redirect ones such
            // as menus and tooltips. From "    event 0x1e7, window 0x400006, override NO" the
            // capture is 0x400006, the mapped window and not the one the event was reported on.
            static const QRegularExpression body(QStringLiteral("^\\s+event 0x[0-9a-f]+, window (0x[0-9a-f]+), override NO"));
            if (headerAt_) {
                if (const auto m = body.match(line); m.hasMatch())
                    mapped_.push_back({*headerAt_, m.captured(1)});
                // Cleared whether or not the line matched, so only the line directly after a
                // header can complete a report.
                headerAt_.reset();
            }
        }
    }

    QProcess process_;
    QString pending_;
    std::optional<Clock::time_point> headerAt_;
    std::vector<Mapped> mapped_;
};

// CPU time of a process so far, all its live threads, in milliseconds.
double processCpuMs(qint64 pid)
{
    // The first number in each thread's schedstat is its time on the CPU in nanoseconds. The sum
    // over the threads is divided by a million, so 2500000 gives 2.5 ms. A thread whose file can't
    // be opened adds nothing.
    double ns = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            ns += QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0).toDouble();
    }
    return ns / 1e6;
}

// A "Name:   value kB" field of /proc/PID/status, as a number.
double statusField(qint64 pid, const char *name)
{
    // For VmRSS, a line "VmRSS:   51200 kB" is cut after the colon, squeezed to "51200 kB" and
    // read as 51200. A field without a unit, such as Threads, works the same way. A missing
    // process or field gives NaN, which carries through later arithmetic instead of passing for a
    // zero.
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return std::nan("");
    const QString key = QString::fromLatin1(name) + QLatin1Char(':');
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw);
        if (line.startsWith(key))
            return line.mid(key.size()).simplified().section(QLatin1Char(' '), 0, 0).toDouble();
    }
    return std::nan("");
}

// Compares the link target of each open descriptor with the path, so the path must be spelled the
// way the kernel reports it. The System filter is what makes the listing include links to device
// files such as terminals.
bool holdsFile(qint64 pid, const QString &path)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds + QLatin1Char('/') + fd) == path)
            return true;
    }
    return false;
}

// One program under measurement. The name is the key for its results, and rows() looks them up by
// the same text. connectNow gets the window id and tells whether the connection seems to have been
// made; footprint() checks that further.
struct Program {
    QString name;
    QString path;
    QStringList arguments;
    std::function<void()> prepare;                          // before every launch
    std::function<bool(const QString &window)> connectNow; // empty: no connected state
};

// One running child. It can only be moved, since it owns the process, and handing it to stop()
// ends it. When no window appeared in time, mappedAt and window stay empty.
struct Launch {
    std::unique_ptr<QProcess> process;
    Clock::time_point execAt;
    std::optional<Clock::time_point> mappedAt;
    QString window;
    qint64 pid() const { return process->processId(); }
};

// NaN marks a figure that was not taken, and the note says why. rows() prints the note in place of
// a missing CPU figure.
struct Footprint {
    double rssMiB = std::nan("");
    double threads = std::nan("");
    double idleCpuMs = std::nan("");
    double connectedCpuMs = std::nan("");
    double connectedThreads = std::nan("");
    QString note;
};

// Holds the environment and the temporary home that all launched programs share, and runs the
// whole sequence once through run(). watch_ points to a local of run(), so launch() may only be
// called while that local exists.
class StartupBench {
public:
    explicit StartupBench(const StartupOptions &options) : options_(options)
    {
        env_ = QProcessEnvironment::systemEnvironment();
        // The children must not inherit a Qt platform choice, as they have to open windows on the
        // given X display. With the two XDG folders removed as well, settings and caches fall back
        // to paths under HOME, which is the temporary folder, so the user's own files play no
        // part.
        env_.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env_.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env_.remove(QStringLiteral("XDG_CACHE_HOME"));
        env_.insert(QStringLiteral("DISPLAY"), options.display);
        env_.insert(QStringLiteral("HOME"), home_.path());
        // QFile does not create parent folders, so the one for the peer's settings must exist
        // before writePeerSettings() runs.
        QDir(home_.path()).mkpath(QStringLiteral(".config/CuteCom"));
    }

    // The order matters: the device and the watch must be up before the first launch, and the
    // warm-up must precede the timed rounds. If either does not start, the result is a single row
    // that says so.
    std::vector<Row> run()
    {
        quorvex::devsim::ServerOptions serverOptions;
        serverOptions.device.demo = true;
        quorvex::devsim::DeviceServer device(serverOptions);
        if (!device.start("bench-device"))
            return {noteRow(QStringLiteral("3. start-up: the simulated device did not start"))};
        MapWatch watch(env_);
        if (!watch.running())
            return {noteRow(QStringLiteral("3. start-up: xev did not start on display %1").arg(options_.display))};
        watch_ = &watch;

        const QString terminal = QString::fromStdString(device.terminalPath());
        // Counts as connected once the device has received three lines within five seconds. The
        // click position is fixed, so it must follow any change to the window's layout.
        const auto connectTool = [&](const QString &window) {
            // The connect button's centre, in the window's own pixels.
            click(window, 240, 72);
            const bool handshake = waitFor([&] { return device.receivedLines().size() >= 3; }, 5000);
            sleepInLoop(1500); // the query's reply and its frame
            return handshake;
        };
        std::vector<Program> programs = {
            {QStringLiteral("tool"), options_.toolPath, {}, {}, connectTool},
            {QStringLiteral("floor"), options_.floorPath, {}, {}, {}},
            {QStringLiteral("floor-cjk"), options_.floorPath, {QStringLiteral("--cjk")}, {}, {}},
            {QStringLiteral("peer"), options_.peerPath, {}, [&] { writePeerSettings(terminal); },
             [&](const QString &window) {
                 // Always reports success, since nothing here looks at the device. The proof for
                 // the peer is the open terminal that footprint() looks for.
                 click(window, 50, 43); // its Open button
                 sleepInLoop(1500);
                 return true;
             }},
        };
        if (!options_.beforePath.isEmpty())
            programs.push_back({QStringLiteral("before"), options_.beforePath, {}, {}, connectTool});

        // A first launch of each warms the file cache and makes the per-user caches.
        for (const Program &p : programs)
            stop(launch(p));

        std::map<QString, std::vector<double>> startMs;
        std::map<QString, int> unmapped;
        for (int round = 0; round < options_.rounds; ++round) {
            // Every round runs all programs in turn, so a slow drift in the machine's load falls
            // on all of them and not on one.
            for (const Program &p : programs) {
                Launch l = launch(p);
                // A launch without a window adds no time to the median; it is counted apart and
                // shown beside the sample count.
                if (l.mappedAt)
                    startMs[p.name].push_back(ms(*l.mappedAt - l.execAt));
                else
                    ++unmapped[p.name];
                stop(std::move(l));
                // The pause also lets late map reports be read now, so the next launch counts them
                // as already seen.
                sleepInLoop(200);
            }
        }

        std::map<QString, Footprint> prints;
        for (const Program &p : programs) {
            // connectTool waits for a total number of received lines, so lines left from an
            // earlier program would satisfy it too soon.
            device.clearRecords();
            prints[p.name] = footprint(p, terminal);
        }
        device.stop();
        watch_ = nullptr;
        return rows(startMs, unmapped, prints);
    }

private:
    void click(const QString &window, int x, int y)
    {
        QProcess xdotool;
        xdotool.setProcessEnvironment(env_);
        // With --window the coordinates are relative to that window, wherever it sits on the
        // screen. The last argument is the left button.
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                                  QString::number(x), QString::number(y), QStringLiteral("click"),
                                                  QStringLiteral("1")});
        xdotool.waitForFinished(5000);
    }

    // The peer keeps its settings per user; the device field names the simulator's
    // terminal (it does not list pseudo-terminals itself) and nothing reconnects.
    void writePeerSettings(const QString &terminal)
    {
        QFile f(home_.path() + QStringLiteral("/.config/CuteCom/CuteCom5.conf"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        // This is the array form QSettings reads: size=1 announces one entry, and its keys carry
        // the prefix "1\". Writing it before every launch gives each one the same starting point,
        // whatever the peer saved on exit.
        f.write(QStringLiteral("[sessions]\n1\\BaudRate=9600\n1\\DataBits=8\n1\\Device=%1\n1\\FlowControl=0\n"
                               "1\\OpenMode=3\n1\\Parity=0\n1\\StopBits=1\n1\\autoReconnect=false\n1\\name=Default\n"
                               "1\\showCtrlCharacters=false\n1\\showTimestamp=false\nsize=1\n")
                    .arg(terminal)
                    .toUtf8());
    }

    Launch launch(const Program &p)
    {
        if (p.prepare)
            p.prepare();
        Launch l;
        l.process = std::make_unique<QProcess>();
        l.process->setProcessEnvironment(env_);
        l.process->setStandardOutputFile(QProcess::nullDevice());
        l.process->setStandardErrorFile(QProcess::nullDevice());
        // The first map beyond this count is taken as the program's window: with 7 reports seen,
        // the wait ends at 8 or more and index 7 is used, even if several arrived together. This
        // holds only while nothing else maps windows on the display.
        const std::size_t seen = watch_->mapped().size();
        // Taken before start(), so creating the process is part of the measured time.
        l.execAt = Clock::now();
        l.process->start(p.path, p.arguments);
        if (waitFor([&] { return watch_->mapped().size() > seen; }, 15000)) {
            l.mappedAt = watch_->mapped()[seen].at;
            l.window = watch_->mapped()[seen].window;
        }
        return l;
    }

    // Takes the launch by value, so the process object is destroyed on return. The program is
    // asked to quit first and killed only if it has not ended after five seconds.
    void stop(Launch l)
    {
        if (l.process->state() == QProcess::NotRunning)
            return;
        l.process->terminate();
        if (!l.process->waitForFinished(5000)) {
            l.process->kill();
            l.process->waitForFinished(5000);
        }
    }

    Footprint footprint(const Program &p, const QString &terminal)
    {
        Footprint f;
        Launch l = launch(p);
        if (!l.mappedAt) {
            f.note = QStringLiteral("no window");
            stop(std::move(l));
            return f;
        }
        const qint64 pid = l.pid();
        // The settling time runs from exec and not from the window's appearance, so every program
        // is measured at the same age. The longer timeout is only a backstop.
        waitFor([&] { return ms(Clock::now() - l.execAt) >= options_.settleMs; }, options_.settleMs + 1000);
        f.rssMiB = statusField(pid, "VmRSS") / 1024.0;
        f.threads = statusField(pid, "Threads");
        // CPU figures are differences between two readings around the idle period, which leaves
        // out what start-up used.
        const double idle0 = processCpuMs(pid);
        sleepInLoop(options_.idleMs);
        f.idleCpuMs = processCpuMs(pid) - idle0;
        if (p.connectNow) {
            // Both must hold: the program's own connect step succeeded and the process has the
            // simulator's terminal open. Otherwise the connected figures stay NaN and the note
            // explains them.
            if (p.connectNow(l.window) && holdsFile(pid, terminal)) {
                // Read only after the connect step has returned, so the cost of connecting stays
                // out of the figure.
                const double busy0 = processCpuMs(pid);
                sleepInLoop(options_.idleMs);
                f.connectedCpuMs = processCpuMs(pid) - busy0;
                f.connectedThreads = statusField(pid, "Threads");
            } else {
                f.note = QStringLiteral("did not connect");
            }
        }
        stop(std::move(l));
        return f;
    }

    // The maps are not const because operator[] is used for lookup and adds an empty entry for a
    // missing name. References taken into prints stay valid through such additions, as std::map
    // does not move its elements.
    std::vector<Row> rows(std::map<QString, std::vector<double>> &startMs, std::map<QString, int> &unmapped,
                          std::map<QString, Footprint> &prints) const
    {
        std::vector<Row> out;
        const double tool = median(startMs[QStringLiteral("tool")]);
        const double floor = median(startMs[QStringLiteral("floor")]);
        const double peer = median(startMs[QStringLiteral("peer")]);
        // Nine timed launches and one without a window read as "9 (1 unmapped)".
        auto count = [&](const QString &name) {
            const int missing = unmapped[name];
            return QString::number(startMs[name].size()) + (missing ? QStringLiteral(" (%1 unmapped)").arg(missing) : QString());
        };
        // Both limits must be met. With medians of 120 ms for the tool, 100 for the floor and 300
        // for the peer, 120 is within 130 and within 150. A NaN median makes the comparison false.
        out.push_back({QStringLiteral("3. start-up, exec to window mapped (median of %1 / %2 / %3, interleaved)")
                           .arg(count(QStringLiteral("tool")), count(QStringLiteral("floor")), count(QStringLiteral("peer"))),
                       millis(tool), millis(floor), millis(peer),
                       fixed(tool / floor, 2) + QStringLiteral(" x floor, ") + fixed(tool / peer, 2) + QStringLiteral(" x peer"),
                       QStringLiteral("≤ 1.3 x floor, ≤ 0.5 x peer"), verdict(tool <= 1.3 * floor && tool <= 0.5 * peer)});
        const double cjk = median(startMs[QStringLiteral("floor-cjk")]);
        out.push_back({QStringLiteral("3. start-up, against the floor with Chinese captions in a CJK face (median of %1)")
                           .arg(count(QStringLiteral("floor-cjk"))),
                       millis(tool), millis(cjk), {}, fixed(tool / cjk, 2) + QStringLiteral(" x that floor"), {}, {}});
        const auto spread = [&](const QString &name) {
            const auto &v = startMs[name];
            return millis(percentile(v, 0.0)) + QStringLiteral("–") + millis(percentile(v, 1.0));
        };
        out.push_back({QStringLiteral("3. start-up, fastest–slowest"), spread(QStringLiteral("tool")),
                       spread(QStringLiteral("floor")), spread(QStringLiteral("peer")), {}, {}, {}});

        const Footprint &t = prints[QStringLiteral("tool")];
        const Footprint &f = prints[QStringLiteral("floor")];
        const Footprint &q = prints[QStringLiteral("peer")];
        auto mib = [](double v) { return fixed(v, 1) + QStringLiteral(" MiB"); };
        out.push_back({QStringLiteral("3. resident memory %1 s after exec").arg(options_.settleMs / 1000.0), mib(t.rssMiB),
                       mib(f.rssMiB), mib(q.rssMiB), fixed(t.rssMiB / f.rssMiB, 3) + QStringLiteral(" x floor"),
                       QStringLiteral("≤ 1.2 x floor"), verdict(t.rssMiB <= 1.2 * f.rssMiB)});
        const Footprint &c = prints[QStringLiteral("floor-cjk")];
        out.push_back({QStringLiteral("3. resident memory, against the floor with Chinese captions in a CJK face"),
                       mib(t.rssMiB), mib(c.rssMiB), {}, fixed(t.rssMiB / c.rssMiB, 3) + QStringLiteral(" x that floor"),
                       {}, {}});
        // The note appears only where the figure is missing, so a program that did not connect
        // still shows its idle CPU in the row before.
        auto cpu = [](const Footprint &x, double v) {
            return std::isnan(v) && !x.note.isEmpty() ? x.note : millis(v, 2);
        };
        // The target is zero, and the check accepts what would round to 0.00 at two decimals.
        out.push_back({QStringLiteral("3. CPU while idle %1 s, no port open").arg(options_.idleMs / 1000),
                       cpu(t, t.idleCpuMs), cpu(f, f.idleCpuMs), cpu(q, q.idleCpuMs), {}, QStringLiteral("0 ms"),
                       verdict(t.idleCpuMs < 0.005)});
        out.push_back({QStringLiteral("3. CPU while idle %1 s, connected to the simulator").arg(options_.idleMs / 1000),
                       cpu(t, t.connectedCpuMs), QStringLiteral("(opens no port)"), cpu(q, q.connectedCpuMs), {},
                       QStringLiteral("0 ms"), verdict(t.connectedCpuMs < 0.005)});
        // Gives for example "5 (6 connected)", or just "5" when no connected reading was taken.
        auto threads = [](const Footprint &x) {
            QString s = fixed(x.threads, 0);
            if (!std::isnan(x.connectedThreads))
                s += QStringLiteral(" (%1 connected)").arg(fixed(x.connectedThreads, 0));
            return s;
        };
        out.push_back({QStringLiteral("3. threads"), threads(t), threads(f), threads(q), {}, {}, {}});

        // These rows are added only when an earlier build was given. They carry no target or
        // verdict and serve for comparison.
        if (!options_.beforePath.isEmpty()) {
            // The earlier build in the same rounds: its figures in the tool's column.
            const double before = median(startMs[QStringLiteral("before")]);
            out.push_back({QStringLiteral("3. before: start-up, exec to window mapped (median of %1)")
                               .arg(count(QStringLiteral("before"))),
                           millis(before), millis(floor), {},
                           fixed(before / floor, 2) + QStringLiteral(" x floor, ") + fixed(before / cjk, 2)
                               + QStringLiteral(" x the CJK floor"),
                           {}, {}});
            const Footprint &b = prints[QStringLiteral("before")];
            out.push_back({QStringLiteral("3. before: resident memory %1 s after exec").arg(options_.settleMs / 1000.0),
                           mib(b.rssMiB), mib(f.rssMiB), {},
                           fixed(b.rssMiB / f.rssMiB, 3) + QStringLiteral(" x floor, ")
                               + fixed(b.rssMiB / c.rssMiB, 3) + QStringLiteral(" x the CJK floor"),
                           {}, {}});
            out.push_back({QStringLiteral("3. before: CPU while idle %1 s, no port open / connected, threads")
                               .arg(options_.idleMs / 1000),
                           cpu(b, b.idleCpuMs) + QStringLiteral(" / ") + cpu(b, b.connectedCpuMs) + QStringLiteral(", ")
                               + threads(b),
                           {}, {}, {}, {}, {}});
        }
        return out;
    }

    StartupOptions options_;
    // The folder and what the programs wrote there are removed when the bench object is destroyed.
    QTemporaryDir home_;
    QProcessEnvironment env_;
    MapWatch *watch_ = nullptr;
};

} // namespace

// Blocks until all launches are done. The caller needs a Qt application object in place, since the
// waits run event loops.
std::vector<Row> runStartupBench(const StartupOptions &options)
{
    StartupBench bench(options);
    return bench.run();
}

} // namespace bench
