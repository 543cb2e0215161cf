// A soak: connect, read, set, send and disconnect against the simulated device,
// QUORVEX_SOAK_CYCLES times (5 unless told; the long run is 200). File
// descriptors, threads and resident memory at the end must be within a small
// margin of the start; the figures are printed.
#include "support/device_lines.h"
#include "support/environment_count.h"
#include "support/fault_bench.h"

#include <QTest>

using namespace quorvex;
using namespace quorvex::qt;
using namespace faults;

namespace {

int soakCycles() { return positiveFromEnvironment("QUORVEX_SOAK_CYCLES", 5); }

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers keep freed memory in quarantine and shadow memory grows with
// use, so resident memory says nothing about the tool there.
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif

// Growth of resident memory allowed over the whole soak, whatever its length.
constexpr long kResidentMarginKb = 4096;

// A cycle takes some 3 s; QtTest's watchdog (five minutes unless told) is
// fitted to the length asked for before the test function starts.
const bool g_watchdogFitted = [] {
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(qint64(soakCycles() + 1) * 10'000 + 60'000));
    return true;
}();

} // namespace

class TestSoak : public QObject {
    Q_OBJECT
private slots:
    void shouldHoldItsResourcesOverManyCycles();
};

void TestSoak::shouldHoldItsResourcesOverManyCycles()
{
    Bench b;
    MainWindow &w = b.window();
    const int cycles = soakCycles();
    const QList<QByteArray> linesOfACycle = {kEnterSettingsLine, kVersionLine, kQueryLine, kQueryLine,
                                             QByteArray("set"), kVersionLine, kWorkingLine};
    const auto cycle = [&] {
        b.device.clearRecords();
        b.click(w.connectButton());
        b.click(w.readButton());
        b.click(w.setButton());
        w.sendBox()->writeText(QStringLiteral("+++@@@AAA=Ver"));
        b.click(w.sendButton());
        b.click(w.connectButton());
        QList<QByteArray> lines = b.lines();
        if (lines.size() == linesOfACycle.size() && lines[4].startsWith(kCommandPrefix) && lines[4].contains(','))
            lines[4] = "set";
        return lines == linesOfACycle && b.captions() == kIdle && b.messages->messages().isEmpty();
    };

    // One cycle first, so that what Qt and the allocator make once is not counted.
    QVERIFY(cycle());
    QVERIFY(waitFor([&] { return !b.app().session().framing().isCollectorRunning(); }));
    const resources::Snapshot before = resources::Snapshot::take();
    const long rssBefore = resources::residentKb();

    QElapsedTimer clock;
    clock.start();
    int held = 0;
    for (int i = 0; i < cycles; ++i) {
        if (!cycle()) {
            qWarning("cycle %d: lines %s, captions %s, messages %s", i + 1, qPrintable(QString(b.lines().join(" | "))),
                     qPrintable(b.captions().join(u" ")), qPrintable(b.messages->texts().join(u" | ")));
            break;
        }
        ++held;
    }
    const QStringList left = resources::leftBehindAfterSettling(before);
    const resources::Snapshot after = resources::Snapshot::take();
    const long rssAfter = resources::residentKb();
    qInfo("soak: %d of %d cycles held in %.1f s; file descriptors %lld -> %lld, threads %lld -> %lld, "
          "resident memory %ld -> %ld KiB (%+ld KiB)",
          held, cycles, double(clock.elapsed()) / 1000.0, qlonglong(before.fds.size()), qlonglong(after.fds.size()),
          qlonglong(before.threads.size()), qlonglong(after.threads.size()), rssBefore, rssAfter, rssAfter - rssBefore);

    QCOMPARE(held, cycles);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u", ")));
    QCOMPARE(after.fds.size(), before.fds.size());
    QCOMPARE(after.threads.size(), before.threads.size());
    if (kMemoryMeasurable)
        QVERIFY2(rssAfter - rssBefore <= kResidentMarginKb, qPrintable(QString::number(rssAfter - rssBefore)));
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
