/*
 * Checks lockControls, unlockControls, markDisconnected and resetAfterFailure on a running
 * application's window, calling them directly on the session's context instead of through a
 * button's command. A typical case puts captions, locks, link fields and sometimes an open
 * pseudo-terminal port into a chosen state, runs the routine, then compares a snapshot of the four
 * action buttons with what had to change and what had to stay. init() builds a new application for
 * each data row, so widget and link state do not carry over. The last case clicks the locked
 * buttons instead.
 */
#include <QtTest>

#include <QPushButton>
#include <QSerialPort>

#include <memory>

#include "devsim/pty.h"
#include "link/port_discovery.h"
#include "app/application.h"
#include "commands/control_state.h"
#include "link/port_registry.h"
#include "support/message_box_catcher.h"

namespace {

// The four action buttons in the order the routines treat them.
const char *const kButtonNames[] = {"连接按钮", "发送按钮", "设置按钮", "读取按钮"};

// A snapshot by value, so one taken before an action can be compared with one taken after it.
// Index i in both lists belongs to kButtonNames[i].
struct ButtonStates {
    QStringList captions;    // connect, send, set, read
    QList<bool> enabled;
};

} // namespace

class ControlStateTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lockControlsDisablesTheFourButtonsAndKeepsCaptions_data();
    void lockControlsDisablesTheFourButtonsAndKeepsCaptions();
    void unlockControlsEnablesTheFourButtonsAndKeepsCaptions();
    void markDisconnectedDropsTheLinkAndTouchesOnlyTheConnectCaption_data();
    void markDisconnectedDropsTheLinkAndTouchesOnlyTheConnectCaption();
    void resetAfterFailureLeavesTheIdleStateWhicheverButtonStarted_data();
    void resetAfterFailureLeavesTheIdleStateWhicheverButtonStarted();
    void clickOnALockedButtonDoesNothing();

private:
    quorvex::qt::MainWindow &window() { return app_->window(); }
    quorvex::Context &ctx() { return app_->session().context(); }
    // Gives null when the window has no button of that name; init() rules this out for 0 to 3, so
    // the cases use the result unchecked.
    QPushButton *button(int i) { return window().findChild<QPushButton *>(QString::fromUtf8(kButtonNames[i])); }
    ButtonStates buttonStates();
    void setCaptions(const QStringList &captions);
    void openPortOnPty();
    QList<QWidget *> otherControls();

    // Set only by openPortOnPty(); it stays null in cases that need no open port.
    std::unique_ptr<quorvex::devsim::Pty> pty_;
    std::unique_ptr<quorvex::Application> app_;
    // None of these cases shows a message: a box that comes all the same fails the case at once.
    std::unique_ptr<MessageBoxCatcher> unexpected_;
};

void ControlStateTest::init()
{
    // Comes before the application is made, so that the application starts with an empty port list
    // instead of the machine's own devices.
    quorvex::setPortSource([] { return std::vector<quorvex::PortEntry>{}; });
    unexpected_ = std::make_unique<MessageBoxCatcher>(0, MessageBoxCatcher::Expect::NoMessage);
    app_ = std::make_unique<quorvex::Application>();
    // A failure in init() makes Qt Test skip the case itself, so a renamed button is reported by
    // name here and not met as a null pointer later.
    for (int i = 0; i < 4; ++i)
        QVERIFY2(button(i), kButtonNames[i]);
}

void ControlStateTest::cleanup()
{
    // The application goes first, while the terminal its port may hold still exists. The catcher
    // outlives it, so a message shown during shutdown is still caught.
    app_.reset();
    pty_.reset();
    unexpected_.reset();
    quorvex::setPortSource({});
}

ButtonStates ControlStateTest::buttonStates()
{
    ButtonStates s;
    for (int i = 0; i < 4; ++i) {
        s.captions << button(i)->text();
        s.enabled << button(i)->isEnabled();
    }
    return s;
}

// Needs four captions in the order of kButtonNames; at() asserts on a shorter list.
void ControlStateTest::setCaptions(const QStringList &captions)
{
    for (int i = 0; i < 4; ++i)
        button(i)->setText(captions.at(i));
}

void ControlStateTest::openPortOnPty()
{
    pty_ = std::make_unique<quorvex::devsim::Pty>();
    QVERIFY(pty_->isValid());
    // The port is chosen by number and not by path, so the registry first has to give the
    // pseudo-terminal's path a number.
    app_->session().port().setPortNumber(quorvex::PortRegistry::numberFor(pty_->terminalPath()));
    QVERIFY(app_->session().port().open());
    QVERIFY(app_->session().port().isOpen());
}

QList<QWidget *> ControlStateTest::otherControls()
{
    QList<QWidget *> controls;
    for (const char *name : {"串口号组合框", "超时时间编辑框", "轮询间隔编辑框", "发送数据文本框", "接收数据文本框",
                             "COM1波特率组合框", "COM2校验位组合框", "COM4波特率组合框"})
        controls << window().findChild<QWidget *>(QString::fromUtf8(name));
    return controls;
}

void ControlStateTest::lockControlsDisablesTheFourButtonsAndKeepsCaptions_data()
{
    QTest::addColumn<QStringList>("captions"); // connect, send, set, read

    QTest::newRow("idle captions") << QStringList{"连接", "发送", "设置", "读取"};
    QTest::newRow("a read starting while linked") << QStringList{"断开", "发送", "设置", "读取中"};
    QTest::newRow("a connect starting") << QStringList{"连接中", "发送", "设置", "读取"};
    QTest::newRow("a send starting") << QStringList{"断开", "发送中", "设置", "读取"};
}

void ControlStateTest::lockControlsDisablesTheFourButtonsAndKeepsCaptions()
{
    QFETCH(QStringList, captions);

    setCaptions(captions);
    quorvex::lockControls(ctx());
    QCOMPARE(buttonStates().captions, captions);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(buttonStates().enabled, (QList<bool>{false, false, false, false}));
    // Nothing else is disabled while a procedure runs.
    for (QWidget *w : otherControls()) {
        QVERIFY(w);
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    }
    // Locking twice is still locked.
    quorvex::lockControls(ctx());
    QCOMPARE(buttonStates().enabled, (QList<bool>{false, false, false, false}));
}

void ControlStateTest::unlockControlsEnablesTheFourButtonsAndKeepsCaptions()
{
    // Two captions differ from the idle ones, \"断开\" and \"设置中\", so a routine that put idle texts
    // back would be noticed.
    const QStringList captions = {"断开", "发送", "设置中", "读取"};
    setCaptions(captions);
    app_->session().link().connected = 1;
    // Locked first, so that the enabled state checked below must come from unlocking and not from
    // how the window started.
    quorvex::lockControls(ctx());
    quorvex::unlockControls(ctx());
    // "断开" stays: the connect button's idle caption never comes back through unlocking.
    QCOMPARE(buttonStates().captions, captions);
    QCOMPARE(buttonStates().enabled, (QList<bool>{true, true, true, true}));
    QCOMPARE(app_->session().link().connected, 1);
    for (QWidget *w : otherControls())
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
}

void ControlStateTest::markDisconnectedDropsTheLinkAndTouchesOnlyTheConnectCaption_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("frameReady");
    QTest::addColumn<bool>("portOpen");

    QTest::newRow("a failed reopen during a read")
        << QStringList{"断开", "发送", "设置", "读取中"} << true << 0 << true;
    QTest::newRow("the end of a disconnect") << QStringList{"断开", "发送", "设置", "读取"} << true << 1 << true;
    QTest::newRow("linked and idle") << QStringList{"断开", "发送", "设置", "读取"} << false << 1 << true;
    // No terminal is opened here, so the routine must also cope with a port that is closed
    // already. The busy captions of the other three buttons have to survive.
    QTest::newRow("port already closed") << QStringList{"连接中", "发送中", "设置中", "读取中"} << false << 0 << false;
}

void ControlStateTest::markDisconnectedDropsTheLinkAndTouchesOnlyTheConnectCaption()
{
    QFETCH(QStringList, captions);
    QFETCH(bool, locked);
    QFETCH(int, frameReady);
    QFETCH(bool, portOpen);

    if (portOpen)
        openPortOnPty();
    setCaptions(captions);
    if (locked)
        quorvex::lockControls(ctx());
    app_->session().link().connected = 1;
    // The rows use both 0 and 1, so a routine that wrote either fixed value into frameReady would
    // fail in one of them.
    app_->session().link().frameReady = frameReady;

    quorvex::markDisconnected(ctx());

    QCOMPARE(app_->session().link().connected, 0);
    QCOMPARE(app_->session().link().frameReady, frameReady);
    QVERIFY(!app_->session().port().isOpen());
    // Only index 0 may change: 断开, 发送, 设置, 读取中 must become 连接, 发送, 设置, 读取中.
    QStringList expected = captions;
    expected[0] = QStringLiteral("连接");
    QCOMPARE(buttonStates().captions, expected);
    // Four copies of one value: a locked row expects four times false, an unlocked one four times
    // true. The routine itself neither locks nor unlocks.
    QCOMPARE(buttonStates().enabled, QList<bool>(4, !locked));

    if (portOpen) {
        // Really released: another program can take the device now.
        QSerialPort other(QString::fromStdString(pty_->terminalPath()));
        QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));
        other.close();
    }
}

void ControlStateTest::resetAfterFailureLeavesTheIdleStateWhicheverButtonStarted_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<int>("frameReady");

    QTest::newRow("a failed connect") << QStringList{"连接中", "发送", "设置", "读取"} << 0;
    QTest::newRow("a read without reply") << QStringList{"断开", "发送", "设置", "读取中"} << 0;
    QTest::newRow("a set without reply") << QStringList{"断开", "发送", "设置中", "读取"} << 0;
    // Starts with frameReady at 1, the value the case expects at the end, so the routine must not
    // toggle it; the other rows start at 0.
    QTest::newRow("a send during a failed connect") << QStringList{"连接中", "发送", "设置", "读取"} << 1;
    QTest::newRow("every button busy") << QStringList{"连接中", "发送中", "设置中", "读取中"} << 0;
}

void ControlStateTest::resetAfterFailureLeavesTheIdleStateWhicheverButtonStarted()
{
    QFETCH(QStringList, captions);
    QFETCH(int, frameReady);

    openPortOnPty();
    setCaptions(captions);
    quorvex::lockControls(ctx());
    app_->session().link().connected = 1;
    app_->session().link().frameReady = frameReady;

    quorvex::resetAfterFailure(ctx());

    QCOMPARE(app_->session().link().connected, 0);
    // Unlike markDisconnected, which leaves frameReady alone, this routine sets it to 1. It also
    // unlocks the buttons and restores all four captions.
    QCOMPARE(app_->session().link().frameReady, 1);
    QVERIFY(!app_->session().port().isOpen());
    QCOMPARE(buttonStates().captions, (QStringList{"连接", "发送", "设置", "读取"}));
    QCOMPARE(buttonStates().enabled, (QList<bool>{true, true, true, true}));
}

void ControlStateTest::clickOnALockedButtonDoesNothing()
{
    window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&window(), 5000));
    quorvex::lockControls(ctx());
    // Taken after locking, so the comparison at the end shows that the clicks left the buttons
    // disabled as well as their captions unchanged.
    const ButtonStates before = buttonStates();
    // Held through pointers because a QSignalSpy is a QObject and cannot be copied into a list.
    QList<std::shared_ptr<QSignalSpy>> spies;
    for (int i = 0; i < 4; ++i)
        spies << std::make_shared<QSignalSpy>(button(i), &QPushButton::clicked);

    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(button(i), Qt::LeftButton);
    // Runs what a click may have queued, so that a late effect shows before the checks.
    QCoreApplication::processEvents();

    for (int i = 0; i < 4; ++i)
        QCOMPARE(spies[i]->count(), 0);
    QCOMPARE(buttonStates().captions, before.captions);
    QCOMPARE(buttonStates().enabled, before.enabled);
    QCOMPARE(app_->session().link().connected, 0);
    QVERIFY(!app_->session().port().isOpen());
}

// Makes the QApplication the widgets need and runs the private slots. The include below it is
// required because a class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(ControlStateTest)
#include "tst_control_state.moc"
