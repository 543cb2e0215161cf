// A device that sends garbage (NUL and high bytes among it) while the operator
// reads and sets, for QUORVEX_NOISE_SECONDS seconds (4 unless told; the long
// run is 60). Both ends are counted: every reply the device put on the line,
// cut into frames where the line fell silent, against every text the receive
// box showed when a frame was published.
#include "support/device_lines.h"
#include "support/environment_count.h"
#include "support/fault_bench.h"

#include <QTest>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace quorvex;
using namespace quorvex::qt;
using namespace faults;
using namespace std::chrono_literals;
using devsim::Burst;
using devsim::FaultKind;
using devsim::Reply;

namespace {

int noiseSeconds() { return positiveFromEnvironment("QUORVEX_NOISE_SECONDS", 4); }

// Random replies of 1 to 400 bytes, each with at least one NUL and one high byte.
struct RandomReplies {
    std::mt19937 random {20261220};
    std::string next()
    {
        std::uniform_int_distribution<int> length(1, 400);
        std::uniform_int_distribution<int> byte(0, 255);
        std::string out(std::size_t(length(random) + 1), '\0');
        for (char &c : out)
            c = char(byte(random));
        out[0] = '\0';
        out[out.size() - 1] = char(0x80 | byte(random));
        return out;
    }
};

// The device's replies as the tool's framing must see them: replies that follow
// each other with less than the silence limit between them form one frame.
using Frames = std::vector<std::string>;

Frames framesOnTheLine(const std::vector<devsim::SentReply> &sent)
{
    Frames frames;
    devsim::Clock::time_point lastByteAt {};
    for (const devsim::SentReply &r : sent) {
        if (!frames.empty() && r.firstByteAt - lastByteAt < 80ms)
            frames.back() += r.bytes;
        else
            frames.push_back(r.bytes);
        lastByteAt = r.lastByteAt;
    }
    return frames;
}

// What the receive box must show for a frame: its first 250 bytes, NULs left out.
std::string shownBytesOf(const std::string &frame)
{
    std::string shown = frame.substr(0, kFrameCapacityBytes);
    std::erase(shown, '\0');
    return shown;
}

} // namespace

class TestFaultNoise : public QObject {
    Q_OBJECT
private slots:
    void shouldShowEveryByteThatFitsAFrame_data();
    void shouldShowEveryByteThatFitsAFrame();
};

void TestFaultNoise::shouldShowEveryByteThatFitsAFrame_data()
{
    QTest::addColumn<bool>("noiseFault");
    QTest::newRow("garbage around every reply (the device's noise fault)") << true;
    QTest::newRow("random replies up to 400 bytes to every query and set") << false;
}

void TestFaultNoise::shouldShowEveryByteThatFitsAFrame()
{
    QFETCH(bool, noiseFault);
    devsim::DeviceOptions options = Bench::demoDevice();
    if (noiseFault)
        options.fault = {FaultKind::Noise, 0};
    Bench b(options);
    MainWindow &w = b.window();
    if (!noiseFault) {
        auto replies = std::make_shared<RandomReplies>();
        b.device.setOverride([replies](const std::string &line) -> std::optional<Reply> {
            if (line == kQueryLine || (line.starts_with(kCommandPrefix) && line.find(',') != std::string::npos))
                return Reply{Burst{replies->next(), 0ms}};
            return std::nullopt;
        });
    }
    // Every publication writes a non-empty text here (no frame above is all NUL);
    // the commands only ever empty the box. The box keeps the bytes it was given.
    Frames published;
    QObject::connect(w.receiveBox(), &EditBox::changed, &w, [&] {
        if (!w.receiveBox()->bytes().empty())
            published.push_back(w.receiveBox()->bytes());
    });

    b.click(w.connectButton());
    QCOMPARE(b.captions(), kConnectedIdle);
    int commands = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < noiseSeconds() * 1000) {
        b.click(commands % 2 == 0 ? w.readButton() : w.setButton());
        ++commands;
    }
    // The last reply may still be on its way.
    const auto allPublished = [&] { return published.size() >= framesOnTheLine(b.device.sentReplies()).size(); };
    QVERIFY(waitFor(allPublished));
    QTest::qWait(200);

    const Frames frames = framesOnTheLine(b.device.sentReplies());
    qint64 sentBytes = 0, fitting = 0, nulBytes = 0, pastFrame = 0, shownBytes = 0;
    int mismatches = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string shown = shownBytesOf(frames[i]);
        const auto size = qint64(frames[i].size());
        const std::string inFrame = frames[i].substr(0, kFrameCapacityBytes);
        sentBytes += size;
        fitting += std::min<qint64>(size, kFrameCapacityBytes);
        nulBytes += qint64(std::count(inFrame.begin(), inFrame.end(), '\0'));
        pastFrame += std::max<qint64>(size - kFrameCapacityBytes, 0);
        if (i < published.size() && published[i] == shown)
            shownBytes += qint64(shown.size());
        else
            ++mismatches;
    }
    qInfo("noise for %d s: %d commands, %lld frames sent, %lld published, %lld bytes sent, %lld within the "
          "250-byte frames (%lld of them NUL), %lld past a frame's end, %lld bytes shown in order, %d frames differing",
          noiseSeconds(), commands, qlonglong(frames.size()), qlonglong(published.size()), sentBytes, fitting,
          nulBytes, pastFrame, shownBytes, mismatches);

    // Every command got its reply: noise is never taken for a lost link.
    QVERIFY2(b.messages->messages().isEmpty(), qPrintable(b.messages->texts().join(u" | ")));
    QCOMPARE(b.captions(), kConnectedIdle);
    QVERIFY(b.allButtonsEnabled());
    QCOMPARE(published.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        QVERIFY2(published[i].size() <= std::size_t(kFrameCapacityBytes), qPrintable(QString::number(i)));
        QCOMPARE(published[i], shownBytesOf(frames[i]));
    }
    QCOMPARE(shownBytes, fitting - nulBytes);
    if (!noiseFault)
        QVERIFY(pastFrame > 0); // the cut at 250 bytes was exercised
}

QTEST_MAIN(TestFaultNoise)
#include "tst_fault_noise.moc"
