// The window from the keyboard alone: where the focus starts, the way Tab
// walks, and every action button pressed with Space, Return or Enter, against
// the simulated device.
#include "support/device_lines.h"
#include "support/tab_order.h"
#include "support/wire_device.h"

#include <QApplication>
#include <QTest>

using namespace quorvex;
using namespace quorvex::qt;

namespace {
// Upper bound for each wait here; a wait ends as soon as its condition holds.
constexpr int kWaitDeadlineMs = 5000;

// Gives "(none)" when nothing has the focus, so a failed comparison shows a readable name.
QString focusName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(none)");
}

// Walks the focus with `key` from wherever it is, once per focusable control.
QStringList walk(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Each key goes to the control that has the focus at that moment, and the name is noted after
    // the key. The starting control therefore shows up last, once the walk has come round.
    QStringList seen;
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
    void tabWalksEveryFrameInTheRecordsFieldOrder();
    void shiftTabWalksTheSameWayBack();
    void aKeyOnAFocusedActionButtonRunsItsCommand_data();
    void aKeyOnAFocusedActionButtonRunsItsCommand();
    void returnInTheSendBoxSends();

private:
    static bool activate(Bench &b);
};

// Each case calls this first, because QApplication::focusWidget() is null while no window of the
// program is active.
bool TestKeyboard::activate(Bench &b)
{
    b.window().activateWindow();
    return QTest::qWaitForWindowActive(&b.window(), kWaitDeadlineMs);
}

void TestKeyboard::thePortBoxHasTheFocusAtStart()
{
    Bench b;
    QVERIFY(activate(b));
    QCOMPARE(focusName(), QStringLiteral("串口号组合框"));
}

void TestKeyboard::tabWalksEveryFrameInTheRecordsFieldOrder()
{
    Bench b;
    QVERIFY(activate(b));
    // Tab leaves the first control at once: an order of A, B, C is expected as B, C, A.
    QStringList expected = kTabOrder.mid(1);
    expected << kTabOrder.first(); // and round again
    QCOMPARE(walk(Qt::Key_Tab), expected);
}

void TestKeyboard::shiftTabWalksTheSameWayBack()
{
    Bench b;
    QVERIFY(activate(b));
    QStringList expected;
    // Going back from the first control lands on the last: A, B, C is expected as C, B, A.
    for (qsizetype i = kTabOrder.size() - 1; i >= 0; --i)
        expected << kTabOrder[i];
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
    QCOMPARE(walk(Qt::Key_Backtab, Qt::ShiftModifier), expected);
}

void TestKeyboard::aKeyOnAFocusedActionButtonRunsItsCommand_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("connectFirst");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("key");
    // The closing 100 is the interval that the test types before it presses the button.
    const QByteArray setLine("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,1000,100\r\n");
    const std::pair<const char *, int> keys[] = {
        {"Space", Qt::Key_Space}, {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}};
    // Three keys times five commands give fifteen rows, tagged like "Space: connect".
    for (const auto &[keyName, key] : keys) {
        auto row = [&](const char *what) { return QByteArray(keyName) + ": " + what; };
        QTest::newRow(row("connect").constData()) << "连接按钮" << false << QByteArray(kEnterSettingsLine) << key;
        // The same button as in the row above: connectFirst alone decides whether the press
        // connects or disconnects.
        QTest::newRow(row("disconnect").constData()) << "连接按钮" << true << QByteArray(kWorkingLine) << key;
        QTest::newRow(row("read").constData()) << "读取按钮" << true << QByteArray(kQueryLine) << key;
        QTest::newRow(row("set").constData()) << "设置按钮" << true << setLine << key;
        QTest::newRow(row("send").constData()) << "发送按钮" << true << QByteArray("+++@@@AAA=Ver\r\n") << key;
    }
}

void TestKeyboard::aKeyOnAFocusedActionButtonRunsItsCommand()
{
    QFETCH(QString, button);
    QFETCH(bool, connectFirst);
    QFETCH(QByteArray, line);
    QFETCH(int, key);
    Bench b;
    QVERIFY(activate(b));
    if (connectFirst) {
        // The link is checked straight after this click, so the case relies on click() returning
        // with the connection made.
        b.click(b.window().connectButton());
        QCOMPARE(b.link().connected, 1);
        // Typed text, so the set and send lines carry no line end of an earlier reply.
        b.window().intervalBox()->writeText(QStringLiteral("100"));
        b.window().sendBox()->writeText(QStringLiteral("+++@@@AAA=Ver"));
        // Drops the lines that connecting sent, so the first line recorded below belongs to the
        // key press.
        b.device.clearRecords();
    }
    QPushButton *pressed = b.window().button(button.toUtf8().constData());
    pressed->setFocus(Qt::TabFocusReason);
    QCOMPARE(focusName(), button);

    // Key_Enter is the keypad's key and comes with the keypad modifier; Key_Return is the one on
    // the main block.
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(pressed, Qt::Key(key), modifiers);
    QTRY_VERIFY_WITH_TIMEOUT(!b.lines().isEmpty(), kWaitDeadlineMs);
    QCOMPARE(b.lines().first(), line);
    // The line goes out before the command has ended. Messages and focus are checked only once the
    // buttons are enabled again.
    QTRY_VERIFY_WITH_TIMEOUT(b.allButtonsEnabled(), kWaitDeadlineMs);
    QVERIFY(b.messages->messages().isEmpty());
    // Disabled while the command ran, the button has the focus back, ready for the next key.
    QCOMPARE(focusName(), button);
    // One press, one command.
    QCOMPARE(b.lines().count(line), 1);
}

// Here the focus stays in the edit box, so Return has to start the send command without the button
// being focused.
void TestKeyboard::returnInTheSendBoxSends()
{
    Bench b;
    QVERIFY(activate(b));
    b.click(b.window().connectButton());
    QCOMPARE(b.link().connected, 1);
    b.device.clearRecords();
    EditBox *box = b.window().sendBox();
    box->setFocus(Qt::TabFocusReason);
    box->writeText(QStringLiteral("+++@@@AAA=Ver"));

    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!b.lines().isEmpty(), kWaitDeadlineMs);
    // The box holds no line end; the CR LF is added on sending.
    QCOMPARE(b.lines().first(), QByteArray("+++@@@AAA=Ver\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(b.allButtonsEnabled(), kWaitDeadlineMs);
    QCOMPARE(b.lines().size(), 1);
    QVERIFY(b.messages->messages().isEmpty());
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
