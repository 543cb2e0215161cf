/*
 * Checks the main window of a real Application against a layout reference and fixed tables, with a
 * made-up list of serial ports in place of the platform's. The fixture builds a new application
 * for every data row, and a case that needs ports drops it, sets the port source and builds
 * another, because the port box is first filled during construction. Rules of the drop-down list
 * are tried on separate list objects without the window. Messages are watched throughout by a
 * catcher that fails the case, and the message box cases replace it with one of their own.
 */
#include <QtTest>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <climits>
#include <limits>
#include <memory>

#include "app/application.h"
#include "link/port_discovery.h"
#include "link/timed_waits.h"
#include "qt/controls.h"
#include "qt/message_box.h"
#include "support/bytes.h"
#include "support/layout_reference.h"
#include "support/list_items.h"
#include "support/message_box_catcher.h"

using quorvex::qt::DropDownList;
using quorvex::qt::EditBox;

namespace {

// Upper bound for the waits, and also the time after which a message box that nothing dismissed is
// closed by force.
constexpr int kWaitDeadlineMs = 5000;

// The platform's list of present ports as the friendly names it would report.
void presentPorts(const QStringList &friendlyNames)
{
    // The names are captured by value because the source is kept and called later, after this
    // function has returned. A second call replaces the source, which is how a case plugs in or
    // pulls an adapter.
    quorvex::setPortSource([friendlyNames] {
        std::vector<quorvex::PortEntry> entries;
        for (const QString &name : friendlyNames) {
            // The program works on GBK bytes, so the name is converted before the port number is
            // read from it: "USB Serial (COM3)" gives 3.
            const std::string friendly = stdbytes(gbkOf(name));
            entries.push_back({friendly, quorvex::portNumberFromFriendlyName(friendly)});
        }
        return entries;
    });
}

// Records how many items the list held at the moment its pop-up became visible.
class PopupWatcher : public QObject {
public:
    // The filter sits on the window that holds the list view, since that is the widget that
    // receives the Show event. The combo box itself is already visible by then.
    explicit PopupWatcher(QComboBox *box) : box_(box) { box->view()->window()->installEventFilter(this); }
    // Stays -1 until the pop-up has been shown, so a pop-up that never opened cannot be mistaken
    // for an empty list.
    int countWhenShown = -1;
    QStringList itemsWhenShown;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The first showing is kept; later ones do not overwrite it.
        if (event->type() == QEvent::Show && countWhenShown < 0) {
            countWhenShown = box_->count();
            itemsWhenShown = itemTexts(box_);
        }
        // The event is watched, not consumed, so the pop-up opens as usual.
        return false;
    }

private:
    QComboBox *box_;
};

} // namespace

// Qt Test calls init() and cleanup() around every data row, not once per function, so rows share
// no window and no port list.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyControlStartsAsLaidOut_data();
    void everyControlStartsAsLaidOut();
    void noControlIsMissingFromTheLayoutReference();
    void onlyTheHintLabelIsRed();
    void editBoxesHaveTheirAlignmentFilterAndAreWritable_data();
    void editBoxesHaveTheirAlignmentFilterAndAreWritable();
    void windowHasItsCaptionFixedFrameAndStartsCentred();
    void baudAndParityBoxesListTheirItemsWithNothingSelected_data();
    void baudAndParityBoxesListTheirItemsWithNothingSelected();
    void actionButtonsStartIdleEnabledAndNotDefault();
    void crLfCheckBoxStaysTickedAndCannotBeChanged();

    void portBoxStartsWithThePresentPorts_data();
    void portBoxStartsWithThePresentPorts();
    void portBoxIsRefilledBeforeItsListOpens();
    void choosingAPortRunsItsHandlerOnlyAfterTheNotification_data();
    void choosingAPortRunsItsHandlerOnlyAfterTheNotification();

    void selectItemFollowsTheListBounds_data();
    void selectItemFollowsTheListBounds();
    void addItemSelectsNothingAndKeepsASelection();
    void itemValueIsMinusOneOutsideTheList_data();
    void itemValueIsMinusOneOutsideTheList();

    void writeTextRaisesChangedExactlyOnce_data();
    void writeTextRaisesChangedExactlyOnce();
    void typedCharactersPassTheDigitFilter_data();
    void typedCharactersPassTheDigitFilter();
    void pastedTextIsNotFiltered_data();
    void pastedTextIsNotFiltered();
    void digitsTypedInsideAHeldNumberKeepTheCaretWhereTheTypingLeftIt_data();
    void digitsTypedInsideAHeldNumberKeepTheCaretWhereTheTypingLeftIt();

    void messageBoxShowsTheTextUnderTheCaption();
    void messageBoxReturnsOnEveryWayOfDismissingIt_data();
    void messageBoxReturnsOnEveryWayOfDismissingIt();

private:
    // The window belongs to app_. After app_ is replaced, window and widget pointers taken earlier
    // are dangling and have to be looked up again.
    quorvex::qt::MainWindow &window() { return app_->window(); }
    void showWindow();

    std::unique_ptr<quorvex::Application> app_;
    // Only the message box's own cases show a message (and catch it themselves):
    // a box in any other case fails it at once.
    std::unique_ptr<MessageBoxCatcher> unexpected_;
};

void MainWindowTest::init()
{
    // The port source has to be in place before the application is built, and so does the catcher,
    // so that a message shown during start-up is noticed too.
    presentPorts({});
    unexpected_ = std::make_unique<MessageBoxCatcher>(0, MessageBoxCatcher::Expect::NoMessage);
    app_ = std::make_unique<quorvex::Application>();
}

void MainWindowTest::cleanup()
{
    // The application goes first, while the catcher still watches, so a message raised during
    // shutdown is caught as well.
    app_.reset();
    unexpected_.reset();
    // The port source and the pump waits are set through free functions and do not belong to the
    // application object, so they are put back here for the next case.
    quorvex::setPortSource({});
    quorvex::resumePumpWaits();
}

// For cases that check visibility or the frame, or that send mouse and key input. The others read
// properties from a window that was never shown.
void MainWindowTest::showWindow()
{
    window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&window(), kWaitDeadlineMs));
}

void MainWindowTest::everyControlStartsAsLaidOut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("frame"); // empty: placed in the window itself
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fontPixels");
    QTest::addColumn<bool>("enabled");

    // One row per control of the reference, tagged with the control's name, so a failure says
    // which control is off.
    for (const LaidOutControl &c : readLayoutReference()) {
        QTest::newRow(c.name.toUtf8().constData())
            << c.name << c.kind << c.frame << c.rect << c.text << c.fontPixels << c.enabled;
    }
}

void MainWindowTest::everyControlStartsAsLaidOut()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, frame);
    QFETCH(QRect, rect);
    QFETCH(QString, text);
    QFETCH(int, fontPixels);
    QFETCH(bool, enabled);

    showWindow();
    // The search covers all nesting levels, and exactly one match is asked for: a duplicated
    // object name fails just like a missing one.
    const auto matches = window().findChildren<QWidget *>(name);
    QCOMPARE(matches.size(), 1);
    QWidget *w = matches.front();

    // Frames and lists leave the text empty, so their reference entry has to have an empty text. A
    // widget of none of these types keeps an empty kind and fails the comparison below.
    QString actualKind;
    QString actualText;
    if (auto *label = qobject_cast<QLabel *>(w)) {
        actualKind = QStringLiteral("label");
        actualText = label->text();
    } else if (qobject_cast<quorvex::qt::GroupFrame *>(w)) {
        actualKind = QStringLiteral("frame");
    } else if (qobject_cast<DropDownList *>(w)) {
        actualKind = QStringLiteral("list");
    } else if (auto *edit = qobject_cast<EditBox *>(w)) {
        actualKind = QStringLiteral("edit");
        actualText = edit->text();
    } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
        actualKind = QStringLiteral("check");
        actualText = check->text();
    } else if (auto *button = qobject_cast<QPushButton *>(w)) {
        actualKind = QStringLiteral("button");
        actualText = button->text();
    }
    QCOMPARE(actualKind, kind);
    QCOMPARE(actualText, text);

    QVERIFY(w->parentWidget());
    if (frame.isEmpty())
        QCOMPARE(w->parentWidget(), static_cast<QWidget *>(&window()));
    else
        QCOMPARE(w->parentWidget()->objectName(), frame);
    // geometry() is relative to the parent, so the reference gives a control inside a frame in
    // that frame's coordinates, not the window's.
    QCOMPARE(w->geometry(), rect);

    // pixelSize() is -1 for a font set in points, so this also demands that the size was set in
    // pixels.
    QCOMPARE(w->font().pixelSize(), fontPixels);
    QCOMPARE(w->font().family(), QStringLiteral("微软雅黑"));
    QCOMPARE(w->font().weight(), QFont::Normal);

    QCOMPARE(w->isEnabled(), enabled);
    QVERIFY(w->isVisible());
    // Only enabled lists, edit boxes and push buttons take the keyboard focus.
    const bool focusable = kind == QLatin1String("list") || kind == QLatin1String("edit")
        || kind == QLatin1String("button");
    // For a disabled edit box both sides are false. For an enabled label the right side is false,
    // so its focus policy has to be NoFocus.
    QCOMPARE(w->isEnabled() && w->focusPolicy() != Qt::NoFocus, focusable && enabled);
}

// The opposite direction to the layout case: that one starts from the reference and finds the
// control, this one starts from the window and finds controls the reference lacks.
void MainWindowTest::noControlIsMissingFromTheLayoutReference()
{
    QStringList listed;
    for (const LaidOutControl &c : readLayoutReference())
        listed << c.name;
    // Catches a reference that was read only in part. Adding or removing a control means changing
    // this number together with the reference.
    QCOMPARE(listed.size(), 37);
    QStringList unlisted;
    for (QWidget *w : window().findChildren<QWidget *>()) {
        const bool control = qobject_cast<QLabel *>(w) || qobject_cast<quorvex::qt::GroupFrame *>(w)
            || qobject_cast<DropDownList *>(w) || qobject_cast<EditBox *>(w) || qobject_cast<QPushButton *>(w)
            || qobject_cast<QCheckBox *>(w);
        // Only direct children of the window or of a group frame count. Widgets that Qt creates
        // inside a control, such as the parts of a list's pop-up, are left out.
        const bool placed = w->parentWidget() == &window() || qobject_cast<quorvex::qt::GroupFrame *>(w->parentWidget());
        if (control && placed && !listed.contains(w->objectName()))
            unlisted << (w->objectName().isEmpty() ? QStringLiteral("(a control without a name)") : w->objectName());
    }
    QCOMPARE(unlisted, QStringList());
}

void MainWindowTest::onlyTheHintLabelIsRed()
{
    const auto labels = window().findChildren<QLabel *>();
    // Without a lower bound the loop would pass on a window in which no label was found.
    QVERIFY(labels.size() >= 15);
    for (QLabel *label : labels) {
        // Labels that live in another top-level window, although owned by this one, are not part
        // of the layout.
        if (!label->parentWidget() || label->window() != &window())
            continue;
        // The window is not shown in this case, and Qt puts off applying style, font and palette
        // until the first showing. This does it now, so the colour read below is the final one.
        label->ensurePolished();
        const QColor expected = label->objectName() == QStringLiteral("连接提示") ? QColor(255, 0, 0) : QColor(Qt::black);
        // The colour is read through the label's own foreground role, so the check holds whichever
        // palette role the label draws its text with.
        QVERIFY2(label->palette().color(label->foregroundRole()) == expected, qPrintable(label->objectName()));
        QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void MainWindowTest::editBoxesHaveTheirAlignmentFilterAndAreWritable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<bool>("digitFilter");

    QTest::newRow("version box") << QStringLiteral("版本号编辑框") << true << true;
    QTest::newRow("timeout box") << QStringLiteral("超时时间编辑框") << true << true;
    QTest::newRow("polling interval box") << QStringLiteral("轮询间隔编辑框") << true << true;
    QTest::newRow("send box") << QStringLiteral("发送数据文本框") << false << false;
    QTest::newRow("receive box") << QStringLiteral("接收数据文本框") << false << false;
}

void MainWindowTest::editBoxesHaveTheirAlignmentFilterAndAreWritable()
{
    QFETCH(QString, name);
    QFETCH(bool, centred);
    QFETCH(bool, digitFilter);

    auto *box = window().findChild<EditBox *>(name);
    QVERIFY(box);
    // alignment() carries the vertical flag too; the mask leaves the horizontal part for the
    // comparison.
    QCOMPARE(box->alignment() & Qt::AlignHorizontal_Mask, centred ? Qt::AlignHCenter : Qt::AlignLeft);
    QCOMPARE(box->hasDigitFilter(), digitFilter);
    QVERIFY(!box->isReadOnly());
    // A QLineEdit starts with a limit of 32767 characters, so this value has to be set on purpose.
    QCOMPARE(box->maxLength(), std::numeric_limits<int>::max()); // no limit of the box's own
}

void MainWindowTest::windowHasItsCaptionFixedFrameAndStartsCentred()
{
    QCOMPARE(window().windowTitle(), QStringLiteral("Quorvex-V1.00"));
    QVERIFY(window().isWindow());
    // Equal minimum and maximum sizes are what keep the window from being resized.
    QCOMPARE(window().minimumSize(), window().maximumSize());
    const Qt::WindowFlags flags = window().windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowStaysOnTopHint));
    QVERIFY(window().findChildren<QMenuBar *>().isEmpty());

    showWindow();
    // The size includes the title bar and borders, which are known only once the window is on the
    // screen, hence showWindow() before it.
    QCOMPARE(window().frameGeometry().size(), QSize(590, 588));
    // The full screen area counts, not the part left over by a task bar. On a 1920 x 1080 screen
    // at the origin the corner is (1920 - 590) / 2 = 665 and (1080 - 588) / 2 = 246.
    const QRect screen = window().screen()->geometry();
    QCOMPARE(window().frameGeometry().topLeft(),
             screen.topLeft() + QPoint((screen.width() - 590) / 2, (screen.height() - 588) / 2));
}

void MainWindowTest::baudAndParityBoxesListTheirItemsWithNothingSelected_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<int>>("values");

    const QStringList baudItems = {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400"};
    // Values pair with the items by position. Each is the rate divided by ten, 9600 giving 960,
    // except for 230400, whose value is 0.
    const QList<int> baudValues = {120, 240, 480, 960, 1920, 3840, 5760, 11520, 0};
    const QStringList parityItems = {"none", "odd", "even"};
    const QList<int> parityValues = {0, 1, 2};
    // One baud row and one parity row for each of the four ports, eight in all, with the object
    // names built from the number.
    for (int n = 1; n <= 4; ++n) {
        const QString baud = QStringLiteral("COM%1波特率组合框").arg(n);
        const QString parity = QStringLiteral("COM%1校验位组合框").arg(n);
        QTest::newRow(qPrintable(QStringLiteral("COM%1 baud box").arg(n))) << baud << baudItems << baudValues;
        QTest::newRow(qPrintable(QStringLiteral("COM%1 parity box").arg(n))) << parity << parityItems << parityValues;
    }
}

void MainWindowTest::baudAndParityBoxesListTheirItemsWithNothingSelected()
{
    QFETCH(QString, name);
    QFETCH(QStringList, items);
    QFETCH(QList<int>, values);

    auto *box = window().findChild<DropDownList *>(name);
    QVERIFY(box);
    QCOMPARE(itemTexts(box), items);
    QCOMPARE(itemValues(box), values);
    // The lists are filled but start without a selection, which a plain QComboBox would not do: it
    // selects the first item it is given.
    QCOMPARE(box->selectedIndex(), -1);
    QCOMPARE(box->selectedItemText(), QString());
    QCOMPARE(box->currentText(), QString());
    QVERIFY(!box->isEditable());
}

void MainWindowTest::actionButtonsStartIdleEnabledAndNotDefault()
{
    const std::pair<const char *, const char *> buttons[] = {
        {"连接按钮", "连接"}, {"读取按钮", "读取"}, {"设置按钮", "设置"}, {"发送按钮", "发送"}};
    for (const auto &[name, caption] : buttons) {
        auto *button = window().findChild<QPushButton *>(QString::fromUtf8(name));
        QVERIFY2(button, name);
        QCOMPARE(button->text(), QString::fromUtf8(caption));
        QVERIFY(button->isEnabled());
        // A default button answers Return for its whole dialog, and autoDefault lets a button take
        // that role when focused. With both off, Return acts on a button only through the
        // program's own handling.
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
}

void MainWindowTest::crLfCheckBoxStaysTickedAndCannotBeChanged()
{
    showWindow();
    auto *check = window().findChild<QCheckBox *>(QStringLiteral("回车换行选择框"));
    QVERIFY(check);
    QVERIFY(check->isChecked());
    QVERIFY(!check->isEnabled());
    // The click lands near the left edge, where the tick square is, so it would change an enabled
    // box. Together with Space it covers mouse and keyboard.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
    QTest::keyClick(check, Qt::Key_Space);
    QVERIFY(check->isChecked());
    QVERIFY(!check->isEnabled());
}

void MainWindowTest::portBoxStartsWithThePresentPorts_data()
{
    QTest::addColumn<QStringList>("friendlyNames");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("portNumber");

    // With no port there is nothing to select, yet the session still holds a valid port number, 1.
    QTest::newRow("no port present: empty, nothing selected, port number stored as 1")
        << QStringList{} << QStringList{} << QList<int>{} << -1 << 1;
    QTest::newRow("one adapter") << QStringList{"USB Serial (COM3)"} << QStringList{"COM3"} << QList<int>{3} << 0 << 3;
    QTest::newRow("COM3 and COM12 in enumeration order")
        << QStringList{"USB Serial (COM3)", "Prolific USB-to-Serial Comm Port (COM12)"}
        << QStringList{"COM3", "COM12"} << QList<int>{3, 12} << 0 << 3;
    // The first port enumerated is selected, not the lowest: COM10 ahead of COM2 gives port number
    // 10.
    QTest::newRow("COM10 enumerated before COM2 stays first")
        << QStringList{"USB-SERIAL CH340 (COM10)", "通信端口 (COM2)"} << QStringList{"COM10", "COM2"}
        << QList<int>{10, 2} << 0 << 10;
}

void MainWindowTest::portBoxStartsWithThePresentPorts()
{
    QFETCH(QStringList, friendlyNames);
    QFETCH(QStringList, items);
    QFETCH(QList<int>, values);
    QFETCH(int, selected);
    QFETCH(int, portNumber);

    // The application from init() was built on an empty port list. It is dropped before the new
    // one is made, so two never exist side by side.
    app_.reset();
    presentPorts(friendlyNames);
    app_ = std::make_unique<quorvex::Application>();

    DropDownList *box = window().findChild<DropDownList *>(QStringLiteral("串口号组合框"));
    QVERIFY(box);
    QCOMPARE(itemTexts(box), items);
    QCOMPARE(itemValues(box), values);
    QCOMPARE(box->selectedIndex(), selected);
    // The index is tested first because at() does not accept -1.
    QCOMPARE(box->currentText(), selected < 0 ? QString() : items.at(selected));
    QCOMPARE(app_->session().port().portNumber(), portNumber);
    // Selecting a port at start-up stores its number without opening it.
    QVERIFY(!app_->session().port().isOpen());
}

void MainWindowTest::portBoxIsRefilledBeforeItsListOpens()
{
    app_.reset();
    presentPorts({"USB Serial (COM3)"});
    app_ = std::make_unique<quorvex::Application>();
    showWindow();
    DropDownList *box = window().findChild<DropDownList *>(QStringLiteral("串口号组合框"));
    QVERIFY(box);
    QCOMPARE(itemTexts(box), QStringList{"COM3"});

    // An adapter plugged in while the program runs shows up the next time the list opens.
    presentPorts({"USB Serial (COM3)", "USB-SERIAL CH340 (COM5)", "Bluetooth link (COM8)"});
    // Installed before the list opens, since it records the first showing.
    PopupWatcher watcher(box);
    box->showPopup();
    QTRY_VERIFY_WITH_TIMEOUT(box->view()->isVisible(), kWaitDeadlineMs);
    // The count is taken at the moment of showing. A refill that came after the opening would
    // leave 1 here, even if the list read 3 a moment later.
    QCOMPARE(watcher.countWhenShown, 3);
    QCOMPARE(watcher.itemsWhenShown, (QStringList{"COM3", "COM5", "COM8"}));
    QCOMPARE(itemValues(box), (QList<int>{3, 5, 8}));
    // COM3 is still the first entry, so the selection stays on it.
    QCOMPARE(box->selectedIndex(), 0);
    // The refill does not move the serial port.
    QCOMPARE(app_->session().port().portNumber(), 3);
    box->hidePopup();

    // A port pulled meanwhile is gone at the next opening.
    presentPorts({"USB-SERIAL CH340 (COM5)"});
    // COM3 is no longer in the list, so index 0 now means COM5 while the session keeps port number
    // 3. List and session differ until the operator picks an item.
    box->showPopup();
    QTRY_VERIFY_WITH_TIMEOUT(box->view()->isVisible(), kWaitDeadlineMs);
    QCOMPARE(itemTexts(box), QStringList{"COM5"});
    QCOMPARE(box->selectedIndex(), 0);
    QCOMPARE(app_->session().port().portNumber(), 3);
    box->hidePopup();
}

void MainWindowTest::choosingAPortRunsItsHandlerOnlyAfterTheNotification_data()
{
    QTest::addColumn<bool>("byClickInTheOpenList");
    QTest::newRow("click on an item of the open list") << true;
    QTest::newRow("arrow keys on the closed list") << false;
}

void MainWindowTest::choosingAPortRunsItsHandlerOnlyAfterTheNotification()
{
    QFETCH(bool, byClickInTheOpenList);

    app_.reset();
    presentPorts({"USB Serial (COM3)", "USB-SERIAL CH340 (COM5)", "Bluetooth link (COM8)"});
    app_ = std::make_unique<quorvex::Application>();
    showWindow();
    DropDownList *box = window().findChild<DropDownList *>(QStringLiteral("串口号组合框"));
    QVERIFY(box);
    QCOMPARE(app_->session().port().portNumber(), 3);
    // Created before the choice is made, so it also sees a signal raised too early, from within
    // the key or mouse event.
    QSignalSpy selected(box, &DropDownList::itemSelected);

    if (byClickInTheOpenList) {
        box->showPopup();
        QAbstractItemView *view = box->view();
        // The item's rectangle is meaningful, and the click reaches the view, only once the list
        // is on the screen.
        QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), kWaitDeadlineMs);
        // Row 2 is the third entry, COM8.
        const QPoint at = view->visualRect(view->model()->index(2, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    } else {
        // Two steps down from index 0 end on index 2, the same item that the click chooses.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Down);
    }
    QCOMPARE(box->selectedIndex(), 2);
    // The selection is delivered after the notification: nothing has run yet.
    QCOMPARE(selected.count(), 0);
    QCOMPARE(app_->session().port().portNumber(), 3);

    // Waiting runs the event loop, which lets the delayed delivery happen: the port number goes
    // from 3 to 8.
    QTRY_COMPARE_WITH_TIMEOUT(app_->session().port().portNumber(), 8, kWaitDeadlineMs);
    // The arrow keys pass over COM5 on the way, so more than one signal is acceptable on that
    // path.
    QVERIFY(selected.count() >= 1);
    // Not connected: the number changes, nothing is opened.
    QVERIFY(!app_->session().port().isOpen());
    QCOMPARE(app_->session().link().connected, 0);
}

// The rule behind the rows: an index past the end becomes the last one, and a negative index
// becomes -1. With three items 3 gives 2 and -2 gives -1; with none, every index gives -1. INT_MAX
// and INT_MIN check that the limits hold at the ends of the type.
void MainWindowTest::selectItemFollowsTheListBounds_data()
{
    QTest::addColumn<int>("itemCount");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expectedIndex");

    QTest::newRow("an index within the list") << 3 << 1 << 1;
    QTest::newRow("the first item") << 3 << 0 << 0;
    QTest::newRow("the last item") << 3 << 2 << 2;
    QTest::newRow("one past the end selects the last") << 3 << 3 << 2;
    QTest::newRow("far past the end selects the last") << 3 << INT_MAX << 2;
    QTest::newRow("-1 selects nothing") << 3 << -1 << -1;
    QTest::newRow("-2 counts as -1") << 3 << -2 << -1;
    QTest::newRow("the lowest index counts as -1") << 3 << INT_MIN << -1;
    QTest::newRow("empty list stays without a selection at 0") << 0 << 0 << -1;
    QTest::newRow("empty list stays without a selection past the end") << 0 << 5 << -1;
    QTest::newRow("empty list with -1") << 0 << -1 << -1;
}

void MainWindowTest::selectItemFollowsTheListBounds()
{
    QFETCH(int, itemCount);
    QFETCH(int, index);
    QFETCH(int, expectedIndex);

    const QStringList texts = {"alpha", "beta", "gamma"};
    DropDownList box;
    for (int i = 0; i < itemCount; ++i)
        box.addItem(texts.at(i), 10 * (i + 1));
    // Skipped for the empty list, which has nothing to select beforehand.
    if (itemCount > 1)
        box.selectItem(1); // a selection that -1 has to clear
    // The spies come after the preparing selection, so they count just the call under test.
    QSignalSpy selected(&box, &DropDownList::itemSelected);
    QSignalSpy activated(&box, &QComboBox::activated);

    box.selectItem(index);

    QCOMPARE(box.selectedIndex(), expectedIndex);
    const QString text = expectedIndex < 0 ? QString() : texts.at(expectedIndex);
    QCOMPARE(box.selectedItemText(), text);
    QCOMPARE(box.currentText(), text);
    QCOMPARE(box.count(), itemCount);
    // Selections are announced with a delay, so pending events are run first. Otherwise a count of
    // 0 could simply mean that the signal had not arrived yet.
    QCoreApplication::processEvents();
    QCOMPARE(selected.count(), 0);
    QCOMPARE(activated.count(), 0);
}

// Guards the difference from QComboBox, which makes the first item added to an empty box the
// current one.
void MainWindowTest::addItemSelectsNothingAndKeepsASelection()
{
    DropDownList box;
    QSignalSpy selected(&box, &DropDownList::itemSelected);

    box.addItem(QStringLiteral("COM3"), 3);
    QCOMPARE(box.selectedIndex(), -1);
    QCOMPARE(box.selectedItemText(), QString());
    QCOMPARE(box.currentText(), QString());
    box.addItem(QStringLiteral("COM12"), 12);
    QCOMPARE(box.selectedIndex(), -1);
    QCOMPARE(box.count(), 2);

    box.selectItem(1);
    // Adding behind a selected item must not move the selection: index 1 is still COM12.
    box.addItem(QStringLiteral("COM5"), 5);
    QCOMPARE(box.selectedIndex(), 1);
    QCOMPARE(box.selectedItemText(), QStringLiteral("COM12"));
    // Items keep the order of adding: no sorting.
    QCOMPARE(itemTexts(&box), (QStringList{"COM3", "COM12", "COM5"}));

    // Clearing drops the selection along with the items, again without a signal, as the count at
    // the end shows.
    box.clearItems();
    QCOMPARE(box.count(), 0);
    QCOMPARE(box.selectedIndex(), -1);
    QCOMPARE(box.selectedItemText(), QString());
    QCoreApplication::processEvents();
    QCOMPARE(selected.count(), 0);
}

// The list of the test has four items, so 3 is the last valid index and 4 the first one outside.
// Stored values may be 0 or negative and come back unchanged.
void MainWindowTest::itemValueIsMinusOneOutsideTheList_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expected");

    QTest::newRow("first item") << 0 << 120;
    QTest::newRow("value 0") << 1 << 0;
    QTest::newRow("largest 32-bit value") << 2 << INT_MAX;
    QTest::newRow("negative value") << 3 << -7;
    QTest::newRow("-1") << -1 << -1;
    QTest::newRow("below -1") << -2 << -1;
    QTest::newRow("one past the end") << 4 << -1;
    QTest::newRow("far past the end") << INT_MAX << -1;
}

void MainWindowTest::itemValueIsMinusOneOutsideTheList()
{
    QFETCH(int, index);
    QFETCH(int, expected);

    DropDownList box;
    box.addItem(QStringLiteral("1200"), 120);
    box.addItem(QStringLiteral("230400"), 0);
    box.addItem(QStringLiteral("big"), INT_MAX);
    box.addItem(QStringLiteral("negative"), -7);
    QCOMPARE(box.itemValue(index), expected);

    // In an empty list index 0 is outside as well.
    DropDownList empty;
    QCOMPARE(empty.itemValue(0), -1);
    QCOMPARE(empty.itemValue(-1), -1);
}

// The row with the same text matters most: QLineEdit raises textChanged only when the text
// differs, while a write here has to raise changed once in either case.
void MainWindowTest::writeTextRaisesChangedExactlyOnce_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("written");

    QTest::newRow("a different text") << QStringLiteral("abc") << QStringLiteral("xyz");
    QTest::newRow("the same text") << QStringLiteral("abc") << QStringLiteral("abc");
    QTest::newRow("empty over empty") << QString() << QString();
    QTest::newRow("empty over a text") << QStringLiteral("abc") << QString();
    // The line end has to stay in the box as written; it must be neither stripped nor turned into
    // spaces.
    QTest::newRow("a text with CR LF") << QString() << QStringLiteral("+++@@@AAA=OK\r\n");
}

void MainWindowTest::writeTextRaisesChangedExactlyOnce()
{
    QFETCH(QString, before);
    QFETCH(QString, written);

    // The send box: an edit box no handler listens to.
    EditBox *box = window().sendBox();
    box->writeText(before);
    // Created after the first write, so that one is not counted.
    QSignalSpy changed(box, &EditBox::changed);
    box->writeText(written);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(box->text(), written);
}

// The number of changes equals the number of characters let through, since a dropped character
// raises nothing. "12a-3 b" leaves 1, 2, - and 3, so four changes.
void MainWindowTest::typedCharactersPassTheDigitFilter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("changes");

    const QString timeout = QStringLiteral("超时时间编辑框");
    const QString interval = QStringLiteral("轮询间隔编辑框");
    const QString send = QStringLiteral("发送数据文本框");
    const QString receive = QStringLiteral("接收数据文本框");
    QTest::newRow("timeout box drops letters and spaces") << timeout << QStringLiteral("12a-3 b") << "12-3" << 4;
    QTest::newRow("polling interval box drops letters and spaces") << interval << QStringLiteral("12a-3 b") << "12-3" << 4;
    // Of the six characters typed, 1, 5 and 0 remain, giving three changes.
    QTest::newRow("timeout box drops punctuation and plus")
        << timeout << QStringLiteral("+1.5,0") << "150" << 3;
    // The full-width 2 is a digit to Unicode but not to the filter, which takes ASCII digits and
    // the minus sign.
    QTest::newRow("timeout box drops a full-width digit") << timeout << QStringLiteral("1２3") << "13" << 2;
    // The same input as for the timeout box, but without a filter all seven characters arrive,
    // each with a change of its own.
    QTest::newRow("send box takes every character") << send << QStringLiteral("12a-3 b") << "12a-3 b" << 7;
    QTest::newRow("receive box takes every character") << receive << QStringLiteral("12a-3 b") << "12a-3 b" << 7;
}

void MainWindowTest::typedCharactersPassTheDigitFilter()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(int, changes);

    showWindow();
    auto *box = window().findChild<EditBox *>(name);
    QVERIFY(box);
    box->setFocus();
    QSignalSpy changed(box, &EditBox::changed);
    for (const QChar c : typed) {
        // asciiToKey() knows ASCII only. Any other character is sent with an unknown key code, and
        // the event's text carries the character itself.
        const int key = c.unicode() < 0x80 ? QTest::asciiToKey(char(c.unicode())) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key(key), QString(c), Qt::NoModifier);
    }
    QCOMPARE(box->text(), expected);
    QCOMPARE(changed.count(), changes);

    // Control keys pass the filter.
    QTest::keyClick(box, Qt::Key_Backspace);
    expected.chop(1);
    QCOMPARE(box->text(), expected);
    QCOMPARE(changed.count(), changes + 1);
}

// The filter looks at typed keys, so pasted text gets in whole. The range rule still applies to it
// afterwards.
void MainWindowTest::pastedTextIsNotFiltered_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("changes"); // the paste's own, plus one when the range rule corrects it

    // Not corrected by the range rule either, so the paste's own change is the only one.
    QTest::newRow("12 followed by three letters stays as pasted")
        << QStringLiteral("12abc") << QStringLiteral("12abc") << 1;
    QTest::newRow("spaces and a plus sign stay") << QStringLiteral(" +7 x") << QStringLiteral(" +7 x") << 1;
    // Full-width digits count as a number here: 12345 is above 10000, so the box is rewritten to
    // 10000, and that rewrite is the second change.
    QTest::newRow("full-width 12345 is past the range") << QStringLiteral("１２３４５") << QStringLiteral("10000") << 2;
}

void MainWindowTest::pastedTextIsNotFiltered()
{
    QFETCH(QString, pasted);
    QFETCH(QString, expected);
    QFETCH(int, changes);

    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(pasted);
    // Reading the text back shows whether the clipboard works at all; where it does not, the case
    // is skipped instead of failing.
    if (clipboard->text() != pasted)
        QSKIP("this platform offers no clipboard");

    showWindow();
    EditBox *box = window().timeoutBox();
    box->setFocus();
    QSignalSpy changed(box, &EditBox::changed);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), expected);
    QCOMPARE(changed.count(), changes);

    // A cut is a change too.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    // Selecting all raises no change, so the cut accounts for the single extra one.
    QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(box->text(), QString());
    QCOMPARE(changed.count(), changes + 1);
}

// Holding a number at the limit rewrites the whole text, which by itself would send the caret to
// the end. These cases make sure that the next key still acts where the operator was typing.
void MainWindowTest::digitsTypedInsideAHeldNumberKeepTheCaretWhereTheTypingLeftIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("caretAfter"); // after the digit, once the range rule has held the number
    QTest::addColumn<QString>("afterBackspace");

    // "2|000" + 5 is 25000, held at 10000 with the caret after the second
    // digit: Backspace then takes the first 0.
    QTest::newRow("timeout box, caret after the first digit") << QStringLiteral("超时时间编辑框") << "2000" << 1 << 2
                                                              << "1000";
    QTest::newRow("polling interval box, caret after the first digit")
        << QStringLiteral("轮询间隔编辑框") << "2000" << 1 << 2 << "1000";
    // The typed digit made the text longer than the held one: the caret goes to the end.
    QTest::newRow("caret at the end of a number past the range")
        << QStringLiteral("超时时间编辑框") << "10000" << 5 << 5 << "1000";
    // The 5 makes 59000, held at 10000 with the caret after the 1. Backspace takes that 1, and the
    // remaining "0000" is left as it is.
    QTest::newRow("caret at the start") << QStringLiteral("超时时间编辑框") << "9000" << 0 << 1 << "0000";
}

void MainWindowTest::digitsTypedInsideAHeldNumberKeepTheCaretWhereTheTypingLeftIt()
{
    QFETCH(QString, name);
    QFETCH(QString, before);
    QFETCH(int, caret);
    QFETCH(int, caretAfter);
    QFETCH(QString, afterBackspace);

    showWindow();
    auto *box = window().findChild<EditBox *>(name);
    QVERIFY(box);
    box->setFocus();
    box->writeBytes(before.toStdString());
    // Set after the text, because writing a text moves the caret to the end.
    box->setCursorPosition(caret);
    QTest::keyClick(box, Qt::Key_5);
    QCOMPARE(box->text(), QStringLiteral("10000"));
    QCOMPARE(box->cursorPosition(), caretAfter);
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), afterBackspace);
}

void MainWindowTest::messageBoxShowsTheTextUnderTheCaption()
{
    // The run of spaces and the CR LF pairs are part of the text and have to reach the box
    // unchanged.
    const QString text = QStringLiteral("串口打开失败！") + QString(31, QLatin1Char(' '))
        + QStringLiteral("\r\n\r\n1.USB是否松动？\r\n2.串口号是否选择正确？");
    // The watcher from init() would fail the case on the first box, so it has to go before a
    // message is shown.
    unexpected_.reset();
    MessageBoxCatcher catcher(50);
    bool timerRanWhileShown = false;
    bool returned = false;
    // Events other than operator input keep being handled while the box is up.
    QTimer::singleShot(10, &catcher, [&] { timerRanWhileShown = !returned; });
    // If nothing dismisses the box, this closes it after the deadline, so the case fails instead
    // of hanging.
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [] { quorvex::qt::closeOpenMessages(); });
    fallback.start(kWaitDeadlineMs);

    quorvex::qt::showMessage(stdbytes(gbkOf(text)));
    returned = true;
    // A single-shot timer is inactive once it has fired, so being active still means that the box
    // closed without its help.
    QVERIFY2(fallback.isActive(), "the box was not dismissed by its OK button");

    QCOMPARE(catcher.messages().size(), 1);
    const CaughtMessage &m = catcher.messages().front();
    QCOMPARE(m.caption, QStringLiteral("信息："));
    // The message went in as GBK bytes and is compared as Unicode, which covers the conversion on
    // the way.
    QCOMPARE(m.text, text);
    QCOMPARE(m.buttonCount, 1);
    QVERIFY(!m.hasIcon);
    // The box is shown without an owner window, yet it is application modal, so the main window
    // takes no input meanwhile.
    QVERIFY(!m.hasOwner);
    QVERIFY(m.applicationModal);
    QVERIFY(timerRanWhileShown);
}

void MainWindowTest::messageBoxReturnsOnEveryWayOfDismissingIt_data()
{
    QTest::addColumn<int>("key"); // 0: the close button of its frame
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    QTest::newRow("Space on the focused OK button") << int(Qt::Key_Space);
    QTest::newRow("close button") << 0;
}

void MainWindowTest::messageBoxReturnsOnEveryWayOfDismissingIt()
{
    QFETCH(int, key);

    unexpected_.reset();
    MessageBoxCatcher catcher;
    bool plainText = false;
    // Set before the message is shown, since showMessage() blocks and leaves no later chance to
    // act on the box.
    catcher.onShown = [key, &plainText](QMessageBox *box) {
        // Read while the box exists; after showMessage() has returned there may be nothing left to
        // ask.
        plainText = box->textFormat() == Qt::PlainText;
        QPointer<QMessageBox> guard(box);
        // Acts a little later, from the event loop that runs while the box is up, so the box is
        // fully shown and has its focus. The guard covers a box that is gone by then.
        QTimer::singleShot(20, box, [guard, key] {
            if (!guard)
                return;
            if (key == 0) {
                guard->close();
            } else {
                // The key goes to the focused child, as a real one would, which is what Space
                // needs to press the OK button. Without a focused child the box itself takes it.
                QWidget *target = guard->focusWidget() ? guard->focusWidget() : guard.data();
                QTest::keyClick(target, Qt::Key(key));
            }
        });
    };
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [] { quorvex::qt::closeOpenMessages(); });
    fallback.start(kWaitDeadlineMs);

    quorvex::qt::showMessage(stdbytes(gbkOf(QStringLiteral("读取参数失败！"))));
    // An inactive timer would mean that the key or the close button had no effect and the fallback
    // ended the call.
    QVERIFY2(fallback.isActive(), "the box did not close");
    QCOMPARE(catcher.messages().size(), 1);
    QVERIFY(plainText);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
