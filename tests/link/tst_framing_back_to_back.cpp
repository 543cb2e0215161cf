// Replies back to back, each one just past the silence limit after the last:
// QUORVEX_BACK_TO_BACK_FRAMES of them (100 unless told; the long run is 1000),
// written on a pseudo-terminal's device end 100 ms apart while the real serial
// port service and receive framing collect them. Every one must be published
// on its own, in order: none merged, none lost; with collectors that spin
// through the silence (the window's) and with collectors that sleep (a program
// without a window), each ending its frames as soon.
#include "devsim/pty.h"
#include "link/port_registry.h"
#include "link/receive_framing.h"
#include "link/serial_port_service.h"
#include "link/timed_waits.h"
#include "support/environment_count.h"
#include "support/process_resources.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <string>
#include <thread>

#include <sys/resource.h>

using namespace quorvex;
using namespace std::chrono_literals;

namespace {

int frameCount() { return positiveFromEnvironment("QUORVEX_BACK_TO_BACK_FRAMES", 100); }

// 100 ms from the start of one write to the next: 20 ms past the 80 ms of
// silence that end a frame, less the few microseconds a write takes.
constexpr auto kGap = 100ms;
// The silence that ends a frame, as the device's protocol fixes it.
constexpr qint64 kSilenceLimitUs = 80'000;

std::string replyNumber(int i)
{
    std::string number = std::to_string(i);
    if (number.size() < 4)
        number.insert(0, 4 - number.size(), '0');
    // High bytes and a NUL in each, as a device's replies may hold them.
    return "+++@@@AAA=reply " + number + std::string("\xB0\xA1\0,\r\n", 6);
}

// Processor time of the whole process so far, user and system.
double processCpuMs()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::string publishedForm(const std::string &reply)
{
    std::string text = reply;
    std::erase(text, '\0');
    return text;
}

int countOf(const std::string &text, const std::string &part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace

class TestFramingBackToBack : public QObject {
    Q_OBJECT
private slots:
    void shouldPublishEveryReplyOnItsOwn_data();
    void shouldPublishEveryReplyOnItsOwn();
};

void TestFramingBackToBack::shouldPublishEveryReplyOnItsOwn_data()
{
    QTest::addColumn<SilenceWait>("silenceWait");
    QTest::newRow("spinning collectors") << SilenceWait::Spin;
    QTest::newRow("sleeping collectors") << SilenceWait::Sleep;
}

void TestFramingBackToBack::shouldPublishEveryReplyOnItsOwn()
{
    QFETCH(SilenceWait, silenceWait);
    const int count = frameCount();
    const resources::Snapshot before = resources::Snapshot::take();
    {
        LinkState state;
        state.silenceLimit = kSilenceLimitTicks;
        devsim::Pty pty;
        QVERIFY(pty.isValid());
        SerialPortService port;
        port.setPortNumber(PortRegistry::numberFor(pty.terminalPath()));
        port.setBaudRate(9600);
        std::vector<std::string> frames;
        const auto startedAt = std::chrono::steady_clock::now();
        QList<qint64> publishedAtUs;
        ReceiveFraming framing(
            state,
            [&](const std::string &f) {
                frames.push_back(f);
                publishedAtUs.append(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now() - startedAt)
                                         .count());
            },
            [&] { return port.inputPending(); }, silenceWait);
        // The silence before each reply as the framing saw it, from the last
        // byte of the one before (its line feed) to the reply's first byte, by
        // when each came off the line. The framing can only go by this: a reply
        // that came less than 80 ms after the one before belongs to the same
        // frame by the rule.
        QList<qint64> silenceBeforeUs;
        QList<qint64> replyEndUs; // each reply's last byte (its line feed) off the line
        qint64 lastByteUs = -1;
        int previous = '\n';
        port.onByte = [&](int value) {
            framing.onSerialByte(value, port.byteArrivedAt());
            const qint64 arrivedUs =
                std::chrono::duration_cast<std::chrono::microseconds>(port.byteArrivedAt() - startedAt).count();
            if (previous == '\n')
                silenceBeforeUs.append(lastByteUs < 0 ? std::numeric_limits<qint64>::max() : arrivedUs - lastByteUs);
            previous = value;
            lastByteUs = arrivedUs;
            if (value == '\n')
                replyEndUs.append(arrivedUs);
        };

        QVERIFY(port.open());
        const double cpuBeforeMs = processCpuMs();

        // The gap is slept after each write, so no later write can come early.
        std::atomic<int> written {0};
        std::thread writer([&] {
            for (int i = 0; i < count; ++i) {
                if (!pty.write(replyNumber(i)))
                    return;
                written.store(i + 1);
                std::this_thread::sleep_for(kGap);
            }
        });
        QElapsedTimer deadline;
        deadline.start();
        const qint64 deadlineMs = qint64(count) * 150 + 5000;
        // The session's own wait: it runs the posted bytes and frames as they come.
        while (int(frames.size()) < count && deadline.elapsed() < deadlineMs)
            pumpWait(5);
        pumpWait(200); // anything merged or late shows now
        writer.join();

        // Each published frame is one or more whole replies in order; a frame of
        // several is a merge, allowed only where the silence had already
        // narrowed below the limit before the bytes reached the framing.
        int next = 0;
        int merged = 0;
        int mergedUnexplained = 0;
        bool garbled = false;
        // How long after its last byte each frame of one reply was published.
        std::vector<qint64> frameEndUs;
        for (qsizetype f = 0; f < qsizetype(frames.size()); ++f) {
            const std::string &frame = frames[std::size_t(f)];
            const int replies = countOf(frame, "\r\n");
            std::string joined;
            for (int k = 0; k < replies; ++k)
                joined += publishedForm(replyNumber(next + k));
            if (replies == 0 || frame != joined) {
                garbled = true;
                break;
            }
            if (replies == 1 && next < replyEndUs.size() && f < publishedAtUs.size())
                frameEndUs.push_back(publishedAtUs[f] - replyEndUs[next]);
            for (int k = 1; k < replies; ++k) {
                ++merged;
                // A microsecond for the rounding of the two arrival times.
                if (silenceBeforeUs.value(next + k, 0) >= kSilenceLimitUs + 1)
                    ++mergedUnexplained;
            }
            next += replies;
        }
        const int lost = count - next;
        const auto narrowed = std::count_if(silenceBeforeUs.begin(), silenceBeforeUs.end(),
                                            [&](qint64 us) { return us < kSilenceLimitUs; });
        const qint64 narrowestUs = silenceBeforeUs.size() > 1
            ? *std::min_element(silenceBeforeUs.begin() + 1, silenceBeforeUs.end())
            : 0;
        qint64 closestUs = std::numeric_limits<qint64>::max();
        for (qsizetype i = 1; i < publishedAtUs.size(); ++i)
            closestUs = std::min(closestUs, publishedAtUs[i] - publishedAtUs[i - 1]);
        std::sort(frameEndUs.begin(), frameEndUs.end());
        const double medianEndMs = frameEndUs.empty() ? 0.0 : double(frameEndUs[frameEndUs.size() / 2]) / 1000.0;
        const double earliestEndMs = frameEndUs.empty() ? 0.0 : double(frameEndUs.front()) / 1000.0;
        const double cpuMs = processCpuMs() - cpuBeforeMs;
        qInfo("back to back: %d replies written %lld ms apart, %lld published, %d merged, %d lost; silences as the "
              "framing saw them: narrowest %.1f ms, %lld below 80 ms; closest publications %.1f ms apart; frame end "
              "after the last byte: median %.2f ms, earliest %.2f ms; processor time %.0f ms, %.2f ms a frame",
              written.load(), qlonglong(std::chrono::milliseconds(kGap).count()), qlonglong(frames.size()), merged,
              lost, double(narrowestUs) / 1000.0, qlonglong(narrowed), double(closestUs) / 1000.0, medianEndMs,
              earliestEndMs, cpuMs, cpuMs / std::max(1, count));

        QCOMPARE(written.load(), count);
        QVERIFY2(!garbled, "a published frame is not a run of whole replies in order");
        QCOMPARE(lost, 0);
        QCOMPARE(mergedUnexplained, 0);
        QCOMPARE(state.frameReady, 1);
        // No frame ends before 19 whole ticks of 4 ms have passed after its
        // last byte, and half of them soon after the full 80 ms (./bench.sh
        // holds the median to 84 ms on a quiet machine; a busy one delays a
        // spinning collector a few ms more).
        QVERIFY(!frameEndUs.empty());
        QVERIFY2(earliestEndMs >= 76.0, qPrintable(QString::number(earliestEndMs)));
        QVERIFY2(medianEndMs <= 100.0, qPrintable(QString::number(medianEndMs)));
    }
    // Every collector has been joined and the port closed with the objects.
    const QStringList left = resources::leftBehindAfterSettling(before);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u", ")));
}

QTEST_MAIN(TestFramingBackToBack)
#include "tst_framing_back_to_back.moc"
