// The window from the keyboard alone: where the focus starts, the way Tab
// walks, and every action button pressed with Space, against the simulated device.
#include "support/device_lines.h"
#include "support/wire_device.h"

#include <QApplication>
#include <QTest>

using namespace quorvex;

namespace {
// An upper bound, not a fixed delay: the waits that take it return as soon as their condition
// holds.
constexpr int kWaitDeadlineMs = 5000;

// The focusable controls frame by frame, each top to bottom and left to right
// within a row; the disabled version box and CR LF check box are passed over.
// The port box sits 2 pixels lower than the connect button and the send button
// reaches into the receive box's row: neither makes a row of its own.
const QStringList kTabOrder = {
    "串口号组合框", "连接按钮",
    "COM1波特率组合框", "COM2波特率组合框",
    "COM1校验位组合框", "COM2校验位组合框",
    "超时时间编辑框", "COM3波特率组合框",
    "轮询间隔编辑框", "COM3校验位组合框",
    "读取按钮", "设置按钮", "COM4波特率组合框",
    "COM4校验位组合框",
    "发送数据文本框",
    "接收数据文本框", "发送按钮",
};

// Gives "(none)" when nothing has the focus, so a comparison fails with a readable name instead of
// dereferencing null.
QString focusName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(none)");
}

// Walks the focus with `key` from wherever it is, once per focusable control.
QStringList walk(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QStringList seen;
    // As many presses as the tab order has entries, so a correct walk ends where it began. The
    // focus is looked up again for each press, because the press before has moved it.
    for (qsizetype i = 0; i < kTabOrder.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        seen << focusName();
    }
    return seen;
}
} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void thePortBoxHasTheFocusAtStart();
    void tabWalksEveryFrameTopToBottomAndLeftToRight();
    void shiftTabWalksTheSameWayBack();
    void spaceOnAFocusedActionButtonRunsItsCommand_data();
    void spaceOnAFocusedActionButtonRunsItsCommand();

private:
    static bool activate(Bench &b);
};

bool TestKeyboard::activate(Bench &b)
{
    // QApplication::focusWidget() is null unless a window of the program is active, and activation
    // is only a request to the window system, hence the wait before any focus is read.
    b.window().activateWindow();
    return QTest::qWaitForWindowActive(&b.window(), kWaitDeadlineMs);
}

void TestKeyboard::thePortBoxHasTheFocusAtStart()
{
    Bench b;
    QVERIFY(activate(b));
    QCOMPARE(focusName(), QStringLiteral("串口号组合框"));
}

void TestKeyboard::tabWalksEveryFrameTopToBottomAndLeftToRight()
{
    Bench b;
    QVERIFY(activate(b));
    QStringList expected = kTabOrder.mid(1);
    expected << kTabOrder.first(); // and round again
    QCOMPARE(walk(Qt::Key_Tab), expected);
}

void TestKeyboard::shiftTabWalksTheSameWayBack()
{
    Bench b;
    QVERIFY(activate(b));
    // From the first control the first step back wraps to the last: for A, B, C the list is C, B,
    // A.
    QStringList expected;
    for (qsizetype i = kTabOrder.size() - 1; i >= 0; --i)
        expected << kTabOrder[i];
    // Qt delivers Shift+Tab as Key_Backtab with Shift held, not as Key_Tab.
    QCOMPARE(walk(Qt::Key_Backtab, Qt::ShiftModifier), expected);
}

void TestKeyboard::spaceOnAFocusedActionButtonRunsItsCommand_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("connectFirst");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("connect") << "连接按钮" << false << kEnterSettingsLine;
    QTest::newRow("disconnect") << "连接按钮" << true << kWorkingLine;
    QTest::newRow("read") << "读取按钮" << true << kQueryLine;
    QTest::newRow("set") << "设置按钮" << true
                         << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,1000,100\r\n");
    QTest::newRow("send") << "发送按钮" << true << QByteArray("+++@@@AAA=Ver\r\n");
}

void TestKeyboard::spaceOnAFocusedActionButtonRunsItsCommand()
{
    QFETCH(QString, button);
    QFETCH(bool, connectFirst);
    QFETCH(QByteArray, line);
    Bench b;
    QVERIFY(activate(b));
    if (connectFirst) {
        b.click(b.window().connectButton());
        QCOMPARE(b.link().connected, 1);
        // Typed text, so the set and send lines carry no line end of an earlier reply.
        b.window().intervalBox()->writeText(QStringLiteral("100"));
        b.window().sendBox()->writeText(QStringLiteral("+++@@@AAA=Ver"));
        b.device.clearRecords();
    }
    QPushButton *pressed = b.window().button(button.toUtf8().constData());
    pressed->setFocus(Qt::TabFocusReason);
    QCOMPARE(focusName(), button);

    QTest::keyClick(pressed, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!b.lines().isEmpty(), kWaitDeadlineMs);
    QCOMPARE(b.lines().first(), line);
    QTRY_VERIFY_WITH_TIMEOUT(b.allButtonsEnabled(), kWaitDeadlineMs);
    QVERIFY(b.messages->messages().isEmpty());
    // Disabled while the command ran, the button has the focus back, ready for the next Space.
    QCOMPARE(focusName(), button);
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
