// The device takes the enter-settings line only in a short window after power-on
// and then stays in settings mode until it is told to return to work. The window
// is shortened here to keep the test fast.
#include "support/system_texts.h"
#include "support/wait_for.h"
#include "support/wire_device.h"

#include <QTest>

using namespace quorvex;
using namespace quorvex::qt;

namespace {

constexpr std::chrono::milliseconds kWindow {1500};
const QList<QByteArray> kHandshake = {"+++@@@AAA=setting\r\n", "+++@@@AAA=Ver\r\n", "+++@@@AAA=?\r\n"};

devsim::DeviceOptions windowedDevice()
{
    devsim::DeviceOptions o;
    o.demo = false;
    o.settingsWindow = kWindow;
    return o;
}

// Waits (dispatching events) until `ms` have passed since `from`.
void waitUntil(devsim::Clock::time_point from, std::chrono::milliseconds ms)
{
    const auto due = from + ms;
    QVERIFY(waitFor([due] { return devsim::Clock::now() >= due; }, int(ms.count()) + kWaitForDeadlineMs));
}

// Powers the device off and on; the window opens no sooner than the returned time.
devsim::Clock::time_point powerCycle(Bench &b)
{
    b.device.powerCycle();
    return devsim::Clock::now();
}

} // namespace

class TestPowerOnWindow : public QObject {
    Q_OBJECT
private slots:
    void shouldConnectOnlyInsideTheWindow_data();
    void shouldConnectOnlyInsideTheWindow();
    void shouldKeepSettingsModeAndTheValuesSetPastTheWindow();
};

void TestPowerOnWindow::shouldConnectOnlyInsideTheWindow_data()
{
    QTest::addColumn<int>("clickAfterMs");
    QTest::addColumn<bool>("connects");
    QTest::newRow("right after power-on") << 0 << true;
    // The enter-settings line leaves at least 400 ms after the click (two reopen pauses).
    QTest::newRow("a click less than 400 ms before the window closes") << int(kWindow.count()) - 250 << false;
    QTest::newRow("after the window") << int(kWindow.count()) + 100 << false;
}

void TestPowerOnWindow::shouldConnectOnlyInsideTheWindow()
{
    QFETCH(int, clickAfterMs);
    QFETCH(bool, connects);
    Bench b(windowedDevice());
    MainWindow &w = b.window();
    const auto poweredOn = powerCycle(b);
    waitUntil(poweredOn, std::chrono::milliseconds(clickAfterMs));
    b.click(w.connectButton());

    if (connects) {
        QCOMPARE(b.lines(), kHandshake);
        QCOMPARE(b.device.mode(), devsim::DeviceMode::Settings);
        QCOMPARE(b.link().connected, 1);
        QCOMPARE(b.captions(), kConnectedIdle);
        QVERIFY(b.messages->messages().isEmpty());
        return;
    }
    QCOMPARE(b.lines(), QList<QByteArray>{"+++@@@AAA=setting\r\n"});
    QCOMPARE(b.device.mode(), devsim::DeviceMode::NormalWork);
    QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::connectFailed});
    QCOMPARE(b.link().connected, 0);
    QCOMPARE(b.captions(), kIdle);
    QVERIFY(b.allButtonsEnabled());

    // Powered again, the operator connects in time.
    b.device.clearRecords();
    powerCycle(b);
    b.click(w.connectButton());
    QCOMPARE(b.lines(), kHandshake);
    QCOMPARE(b.link().connected, 1);
    QCOMPARE(b.captions(), kConnectedIdle);
    QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::connectFailed});
}

void TestPowerOnWindow::shouldKeepSettingsModeAndTheValuesSetPastTheWindow()
{
    Bench b(windowedDevice());
    MainWindow &w = b.window();
    const auto poweredOn = powerCycle(b);
    b.click(w.connectButton());
    QCOMPARE(b.link().connected, 1);

    // Long after the window, the link still works: the device stays in settings mode.
    waitUntil(poweredOn, kWindow + std::chrono::milliseconds(200));
    w.baudBox(2)->selectItem(8); // 230400
    w.parityBox(3)->selectItem(2); // even
    w.timeoutBox()->writeText(QStringLiteral("2500"));
    w.intervalBox()->writeText(QStringLiteral("250"));
    b.device.clearRecords();
    b.click(w.setButton());
    QCOMPARE(b.lines(), QList<QByteArray>{"+++@@@AAA=9600,none,230400,none,9600,even,9600,none,2500,250\r\n"});
    QCOMPARE(w.receiveBox()->text(), QStringLiteral("+++@@@AAA=set ok\r\n"));

    // A following read brings the values back.
    w.baudBox(2)->selectItem(0);
    w.parityBox(3)->selectItem(0);
    w.timeoutBox()->writeText(QStringLiteral("1"));
    w.intervalBox()->writeText(QStringLiteral("1"));
    b.click(w.readButton());
    QCOMPARE(w.baudBox(2)->selectedItemText(), QStringLiteral("230400"));
    QCOMPARE(w.parityBox(3)->selectedItemText(), QStringLiteral("even"));
    QCOMPARE(w.timeoutBox()->text(), QStringLiteral("2500"));
    QCOMPARE(w.intervalBox()->text(), QStringLiteral("250\r\n")); // the reply's line end stays
    QVERIFY(b.messages->messages().isEmpty());

    // Back to work, powered again: the next connect's query shows the values kept.
    b.click(w.connectButton());
    QCOMPARE(b.link().connected, 0);
    QCOMPARE(b.device.mode(), devsim::DeviceMode::NormalWork);
    w.baudBox(2)->selectItem(0);
    w.timeoutBox()->writeText(QStringLiteral("1"));
    powerCycle(b);
    b.click(w.connectButton());
    QCOMPARE(b.link().connected, 1);
    QCOMPARE(w.baudBox(2)->selectedItemText(), QStringLiteral("230400"));
    QCOMPARE(w.timeoutBox()->text(), QStringLiteral("2500"));
    QVERIFY(b.messages->messages().isEmpty());
}

QTEST_MAIN(TestPowerOnWindow)
#include "tst_power_on_window.moc"
