// Choosing a port in the port box, with and without an established link: two
// simulated devices offered as virtual ports, the real window and serial port.
#include "link/port_registry.h"
#include "support/bytes.h"
#include "support/system_texts.h"
#include "support/wait_for.h"
#include "support/wire_device.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace quorvex;
using namespace quorvex::qt;

namespace {

constexpr int kDeadlineMs = 5000;
const QList<QByteArray> kHandshake = {"+++@@@AAA=setting\r\n", "+++@@@AAA=Ver\r\n", "+++@@@AAA=?\r\n"};

// Whether the serial port is open, looked at every 2 ms while events are dispatched
// (also inside the waits of a handler), on a clock of its own.
class OpenStateSampler {
public:
    struct Sample {
        double ms;
        bool open;
    };

    explicit OpenStateSampler(SerialPortService &port)
    {
        clock_.start();
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this, &port] { samples.append({now(), port.isOpen()}); });
        timer_.start();
    }

    double now() const { return double(clock_.nsecsElapsed()) / 1e6; }
    bool allSamplesAre(bool open) const
    {
        return std::all_of(samples.begin(), samples.end(), [open](const Sample &s) { return s.open == open; });
    }

    QList<Sample> samples;

private:
    QElapsedTimer clock_;
    QTimer timer_;
};

struct Choice {
    bool handled = false;
    double chosenAtMs = 0; // before the item-selected notification
    double handledAtMs = 0; // when its handler had returned
};

// Chooses item `index` as the operator does: the selection changes, then the
// posted item-selected event runs the handler.
Choice choose(Bench &b, int index, const OpenStateSampler &clock)
{
    DropDownList *box = b.window().portBox();
    Choice choice;
    // Connected after the application's handler, so it runs once that one has returned.
    const auto c = QObject::connect(box, &DropDownList::itemSelected, box, [&] {
        choice.handled = true;
        choice.handledAtMs = clock.now();
    });
    box->setCurrentIndex(index);
    choice.chosenAtMs = clock.now();
    emit box->activated(index);
    if (!waitFor([&] { return choice.handled; }, kDeadlineMs))
        qWarning("the item-selected handler did not end within %d ms", kDeadlineMs);
    QObject::disconnect(c);
    return choice;
}

// Runs the event loop for `ms` (QTest::qWait sleeps between its rounds, so 2-ms timers would starve).
void dispatchFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

devsim::ServerOptions demoServer() { return devsim::ServerOptions{Bench::demoDevice(), false}; }

// The bench device is item 0 and `other` item 1 ("bench-device" sorts before "other-device").
bool listsBoth(Bench &b, const devsim::DeviceServer &other)
{
    DropDownList *box = b.window().portBox();
    return box->count() == 2 + QSerialPortInfo::availablePorts().size()
        && PortRegistry::devicePathFor(box->itemValue(0)) == b.device.terminalPath()
        && PortRegistry::devicePathFor(box->itemValue(1)) == other.terminalPath();
}

} // namespace

class TestPortSelection : public QObject {
    Q_OBJECT
private slots:
    void shouldOnlyRepointThePortWhenNotConnected_data();
    void shouldOnlyRepointThePortWhenNotConnected();
    void shouldMoveAnEstablishedLinkAfterThePause_data();
    void shouldMoveAnEstablishedLinkAfterThePause();
    void shouldDropTheLinkWhenTheChosenPortDoesNotOpen_data();
    void shouldDropTheLinkWhenTheChosenPortDoesNotOpen();
    void shouldKeepTheLinkOnItsPortWhenTheListIsOpened();
    void shouldMoveTheLinkInTheMiddleOfAnExchange();
};

void TestPortSelection::shouldOnlyRepointThePortWhenNotConnected_data()
{
    QTest::addColumn<bool>("portOpen");
    QTest::newRow("the port closed") << false;
    QTest::newRow("the port left open without a link") << true;
}

void TestPortSelection::shouldOnlyRepointThePortWhenNotConnected()
{
    QFETCH(bool, portOpen);
    devsim::DeviceServer other(demoServer());
    QVERIFY(other.start("other-device"));
    Bench b;
    QVERIFY(listsBoth(b, other));
    SerialPortService &port = b.app().session().port();
    if (portOpen)
        QVERIFY(port.open());

    OpenStateSampler sampler(port);
    const Choice choice = choose(b, 1, sampler);
    QVERIFY(choice.handled);
    dispatchFor(300); // a reopen would have come by now
    QCOMPARE(port.portNumber(), b.window().portBox()->itemValue(1));
    QCOMPARE(port.devicePath(), other.terminalPath());
    // The sampler ran all along (about 150 looks; a busy machine gives fewer).
    QVERIFY(sampler.samples.size() > 10);
    QVERIFY(sampler.allSamplesAre(portOpen)); // neither closed nor opened
    if (portOpen) {
        // Still the earlier device: the new number waits for the next open.
        QVERIFY(port.send("probe\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(b.receivedBytes(), QByteArray("probe\r\n"), kDeadlineMs);
        QVERIFY(other.receivedBytes().empty());
    }
    QVERIFY(b.messages->messages().isEmpty());
    QCOMPARE(b.link().connected, 0);
    QCOMPARE(b.captions(), kIdle);
}

void TestPortSelection::shouldMoveAnEstablishedLinkAfterThePause_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("another port") << 1;
    QTest::newRow("the port already in use") << 0;
}

void TestPortSelection::shouldMoveAnEstablishedLinkAfterThePause()
{
    QFETCH(int, index);
    devsim::DeviceServer other(demoServer());
    QVERIFY(other.start("other-device"));
    Bench b;
    QVERIFY(listsBoth(b, other));
    connectBench(b);
    devsim::DeviceServer &chosen = index == 0 ? b.device : other;
    devsim::DeviceServer &left = index == 0 ? other : b.device;
    SerialPortService &port = b.app().session().port();
    QVERIFY(port.isOpen());

    OpenStateSampler sampler(port);
    const Choice choice = choose(b, index, sampler);
    QVERIFY(choice.handled);

    // Closed, and opened again no sooner than 200 ms after the choice.
    double closedAt = -1;
    double reopenedAt = -1;
    for (const OpenStateSampler::Sample &s : sampler.samples) {
        if (s.ms < choice.chosenAtMs)
            continue;
        if (!s.open && closedAt < 0)
            closedAt = s.ms;
        else if (s.open && closedAt >= 0 && reopenedAt < 0)
            reopenedAt = s.ms;
    }
    if (reopenedAt < 0)
        reopenedAt = choice.handledAtMs;
    QVERIFY2(closedAt >= 0, "the port was never seen closed");
    QVERIFY2(reopenedAt - choice.chosenAtMs >= 200,
             qPrintable(QString("reopened %1 ms after the choice").arg(reopenedAt - choice.chosenAtMs)));
    QVERIFY(port.isOpen());
    QCOMPARE(port.portNumber(), b.window().portBox()->itemValue(index));
    QCOMPARE(b.link().connected, 1);
    QCOMPARE(b.captions(), kConnectedIdle);
    QVERIFY(b.messages->messages().isEmpty());

    // No handshake on the new port: the device behind it is not asked anything.
    QTest::qWait(100);
    QVERIFY(chosen.receivedBytes().empty());
    QVERIFY(left.receivedBytes().empty());

    // The link now runs on the chosen port, and so does the next command.
    QVERIFY(port.send("probe\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(chosen.receivedBytes(), std::string("probe\r\n"), kDeadlineMs);
    b.window().sendBox()->writeText(QStringLiteral("hello"));
    b.click(b.window().sendButton());
    QTRY_COMPARE_WITH_TIMEOUT(chosen.receivedBytes(), std::string("probe\r\nhello\r\n"), kDeadlineMs);
    QVERIFY(left.receivedBytes().empty());
    QCOMPARE(b.captions(), kConnectedIdle);
}

void TestPortSelection::shouldDropTheLinkWhenTheChosenPortDoesNotOpen_data()
{
    QTest::addColumn<bool>("heldByAnother");
    QTest::newRow("another program holds the chosen port") << true;
    QTest::newRow("the chosen port's adapter was pulled") << false;
}

void TestPortSelection::shouldDropTheLinkWhenTheChosenPortDoesNotOpen()
{
    QFETCH(bool, heldByAnother);
    devsim::DeviceServer other(demoServer());
    QVERIFY(other.start("other-device"));
    Bench b;
    QVERIFY(listsBoth(b, other));
    connectBench(b);
    QSerialPort holder(QString::fromStdString(other.terminalPath()));
    if (heldByAnother)
        QVERIFY(holder.open(QIODevice::ReadWrite));
    else
        other.unplug();

    QString captionWhileMessageUp;
    int connectedWhileMessageUp = -1;
    b.messages->onShown = [&](QMessageBox *box) {
        captionWhileMessageUp = b.window().connectButton()->text();
        connectedWhileMessageUp = b.link().connected;
        QTimer::singleShot(10, box, [box] { box->button(QMessageBox::Ok)->click(); });
    };
    OpenStateSampler sampler(b.app().session().port());
    QVERIFY(choose(b, 1, sampler).handled);

    QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::portReopenFailed});
    // The message comes first, the link is dropped after it.
    QCOMPARE(captionWhileMessageUp, QStringLiteral("断开"));
    QCOMPARE(connectedWhileMessageUp, 1);
    QCOMPARE(b.link().connected, 0);
    QCOMPARE(b.captions(), kIdle);
    QVERIFY(b.allButtonsEnabled());
    QVERIFY(!b.app().session().port().isOpen());
    // The choice stands: the box keeps the item, the port keeps its number.
    QCOMPARE(b.window().portBox()->selectedIndex(), 1);
    QCOMPARE(b.app().session().port().portNumber(), b.window().portBox()->itemValue(1));

    // So the next connect tries the chosen port.
    b.messages->onShown = nullptr;
    b.click(b.window().connectButton());
    QCOMPARE(b.messages->gbkTexts(), (QList<QByteArray>{system_texts::portReopenFailed, system_texts::openFailed}));
    QVERIFY(b.receivedBytes().isEmpty());
}

void TestPortSelection::shouldKeepTheLinkOnItsPortWhenTheListIsOpened()
{
    devsim::DeviceServer other(demoServer());
    QVERIFY(other.start("other-device"));
    Bench b;
    QVERIFY(listsBoth(b, other));
    OpenStateSampler clock(b.app().session().port());
    QVERIFY(choose(b, 1, clock).handled);
    b.click(b.window().connectButton());
    QCOMPARE(b.link().connected, 1);
    const QList<QByteArray> handshake = [&] {
        QList<QByteArray> out;
        for (const devsim::ReceivedLine &l : other.receivedLines())
            out << QByteArray::fromStdString(l.line);
        return out;
    }();
    QCOMPARE(handshake, kHandshake);
    QVERIFY(b.receivedBytes().isEmpty());
    other.clearRecords();

    // An adapter plugged in meanwhile shows up when the list opens.
    devsim::DeviceServer third(demoServer());
    QVERIFY(third.start("third-device"));
    const int linkedNumber = b.app().session().port().portNumber();
    DropDownList *box = b.window().portBox();
    box->showPopup();
    QVERIFY(waitFor([box] { return box->view()->isVisible(); }, kDeadlineMs));
    QCOMPARE(box->count(), 3 + QSerialPortInfo::availablePorts().size());
    QCOMPARE(PortRegistry::devicePathFor(box->itemValue(2)), third.terminalPath());
    QCOMPARE(box->selectedIndex(), 0);
    QCOMPARE(b.app().session().port().portNumber(), linkedNumber);
    box->hidePopup(); // closed without a choice
    QTest::qWait(50);

    QCOMPARE(box->selectedIndex(), 0);
    QCOMPARE(box->currentText(), box->itemText(0));
    QCOMPARE(b.app().session().port().portNumber(), linkedNumber);
    QVERIFY(b.app().session().port().isOpen());
    QVERIFY(b.messages->messages().isEmpty());
    QCOMPARE(b.captions(), kConnectedIdle);

    // The next command still goes out on the linked port, not on the one the box shows.
    b.window().sendBox()->writeText(QStringLiteral("hello"));
    b.click(b.window().sendButton());
    QTRY_COMPARE_WITH_TIMEOUT(other.receivedBytes(), std::string("hello\r\n"), kDeadlineMs);
    QVERIFY(b.receivedBytes().isEmpty());
    QVERIFY(third.receivedBytes().empty());
}

void TestPortSelection::shouldMoveTheLinkInTheMiddleOfAnExchange()
{
    devsim::DeviceServer other(demoServer());
    QVERIFY(other.start("other-device"));
    Bench b;
    QVERIFY(listsBoth(b, other));
    connectBench(b);
    // The linked device answers the query late; meanwhile the operator moves to the other port.
    b.device.setOverride([](const std::string &line) -> std::optional<devsim::Reply> {
        if (line == kHandshake[2].toStdString())
            return devsim::Reply{devsim::Burst{"+++@@@AAA=9600,odd,9600,odd,9600,odd,9600,odd,1000,100\r\n",
                                               std::chrono::milliseconds(600)}};
        return std::nullopt;
    });
    DropDownList *box = b.window().portBox();
    SerialPortService &port = b.app().session().port();
    bool boxEnabledDuringTheWait = false;
    bool movedDuringTheWait = false;
    QObject::connect(box, &DropDownList::itemSelected, box, [&] {
        movedDuringTheWait = b.window().readButton()->text() == QStringLiteral("读取中") && port.isOpen()
            && port.devicePath() == other.terminalPath();
    });
    auto *watch = new QTimer(&b.window());
    watch->setInterval(2);
    QObject::connect(watch, &QTimer::timeout, box, [&, watch] {
        if (b.lines().size() != 1)
            return;
        watch->stop();
        boxEnabledDuringTheWait = box->isEnabled() && !b.window().readButton()->isEnabled();
        box->setCurrentIndex(1);
        emit box->activated(1);
    });
    watch->start();
    b.click(b.window().readButton());

    QVERIFY(boxEnabledDuringTheWait);
    QVERIFY(movedDuringTheWait);
    // The answer went to a port nobody holds any more, so the read got none.
    QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::readFailed});
    QCOMPARE(b.window().parityBox(1)->selectedItemText(), QStringLiteral("none"));
    QCOMPARE(b.lines(), QList<QByteArray>{kHandshake[2]});
    QVERIFY(other.receivedBytes().empty());
    QCOMPARE(port.portNumber(), box->itemValue(1));
    QCOMPARE(b.link().connected, 0);
    QCOMPARE(b.captions(), kIdle);
}

QTEST_MAIN(TestPortSelection)
#include "tst_port_selection.moc"
