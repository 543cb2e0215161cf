// The window on a real X desktop with a window manager (run-on-desktop.sh):
// what a user sees and does there and the offscreen tests cannot, read from
// the X server, through its input and through the screen reader's view.
#include "link/port_registry.h"
#include "qt/desktop_integration.h"
#include "qt/message_box.h"
#include "support/bytes.h"
#include "support/desktop_tools.h"
#include "support/device_lines.h"
#include "support/tab_order.h"
#include "support/wait_for.h"
#include "support/wire_device.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <memory>

#include <csignal>
#include <unistd.h>

using namespace quorvex;
using namespace quorvex::qt;

namespace {
constexpr int kDeadlineMs = 20000; // generous: the machine is shared
constexpr int kOuterWidth = 590;
constexpr int kOuterHeight = 588;
constexpr int kOpenListHeight = 160;
constexpr int kLongestPauseMs = 15000;

QString focusName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(none)");
}

// Counts the window's size changes from its first show on.
class ResizeCounter : public QObject {
public:
    explicit ResizeCounter(QWidget *w) { w->installEventFilter(this); }
    int resizes = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            ++resizes;
        return false;
    }
};

// Share of the picture's pixels near white, and whether any is near black.
struct Ink {
    double whiteShare = 0;
    bool hasBlack = false;
};

Ink inkOf(const QImage &image)
{
    Ink ink;
    qint64 white = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            white += grey >= 245;
            ink.hasBlack = ink.hasBlack || grey <= 64;
        }
    }
    ink.whiteShare = image.isNull() ? 0 : double(white) / (qint64(image.width()) * image.height());
    return ink;
}

QImage grabScreen(const QRect &global)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), global.width(), global.height())
        .toImage();
}
} // namespace

class TestDesktopWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void theOuterFrameIsLaidOutSizeAndCentredFromTheFirstMap();
    void theWindowCarriesItsIcon();
    void anOpenListDropsBelowItsFieldBlackOnWhiteAndScrolls_data();
    void anOpenListDropsBelowItsFieldBlackOnWhiteAndScrolls();
    void everyBoxIsAnnouncedByItsLabelAndEveryPortByItsDevice();
    void tabAndShiftTabFollowTheFieldOrder();
    void returnAndEnterPressTheFocusedButtonAndReturnInTheSendBoxSends();
    void qtsOwnTextsAreChinese();
    void aMegabytePasteIsSentWholeAndTheWindowStaysResponsive();
    void theProgramEndedByASignalLeavesNoLockFile_data();
    void theProgramEndedByASignalLeavesNoLockFile();

private:
    MainWindow &window() { return bench_->window(); }
    bool activate();

    std::unique_ptr<devsim::DeviceServer> secondAdapter_;
    std::unique_ptr<Bench> bench_;
    std::unique_ptr<ResizeCounter> resizes_;
};

void TestDesktopWindow::init()
{
    // Two devices offered as ports, so the port list has two items to tell apart.
    bench_ = std::make_unique<Bench>(Bench::demoDevice(), false);
    secondAdapter_ = std::make_unique<devsim::DeviceServer>(devsim::ServerOptions{Bench::demoDevice(), false});
    QVERIFY(secondAdapter_->start("second adapter"));
    bench_->startApp();
    resizes_ = std::make_unique<ResizeCounter>(&window()); // shown, not yet mapped
    QVERIFY(QTest::qWaitForWindowExposed(&window(), kDeadlineMs));
}

void TestDesktopWindow::cleanup()
{
    resizes_.reset();
    bench_.reset();
    secondAdapter_.reset();
}

bool TestDesktopWindow::activate()
{
    window().activateWindow();
    return QTest::qWaitForWindowActive(&window(), kDeadlineMs);
}

void TestDesktopWindow::theOuterFrameIsLaidOutSizeAndCentredFromTheFirstMap()
{
    const WId id = window().winId();
    std::optional<QMargins> frame;
    QVERIFY2(waitFor([&] { return (frame = desktop::frameExtents(id)).has_value(); }, kDeadlineMs),
             "the window manager set no _NET_FRAME_EXTENTS");
    QVERIFY2(frame->top() > 0, "the window manager gave the window no title bar");
    const QSize screen = desktop::screenSize();
    const QRect expectedOuter((screen.width() - kOuterWidth) / 2, (screen.height() - kOuterHeight) / 2, kOuterWidth,
                              kOuterHeight);
    const QRect expectedClient = expectedOuter - *frame;

    // As the X server has it, once the window manager has placed the window.
    std::optional<QRect> client;
    (void)waitFor([&] { return (client = desktop::viewableGeometry(id)) == expectedClient; }, kDeadlineMs);
    QVERIFY2(client, "the window is not viewable");
    QCOMPARE(*client, expectedClient);
    QCOMPARE(*client + *frame, expectedOuter);
    // As the program itself has it.
    QCOMPARE(window().frameGeometry(), expectedOuter);
    QCOMPARE(window().geometry(), expectedClient);
    // Sized before it was first mapped: it never changed size in sight.
    QCOMPARE(resizes_->resizes, 0);
    // The operator cannot resize it.
    QCOMPARE(window().minimumSize(), expectedClient.size());
    QCOMPARE(window().maximumSize(), expectedClient.size());
}

void TestDesktopWindow::theWindowCarriesItsIcon()
{
    QVERIFY(!applicationIcon().isNull());
    QVERIFY(!applicationIcon().pixmap(32, 32).isNull());
    QVERIFY2(waitFor([this] { return desktop::hasIcon(window().winId()); }, kDeadlineMs),
             "no _NET_WM_ICON on the window");
}

void TestDesktopWindow::anOpenListDropsBelowItsFieldBlackOnWhiteAndScrolls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("COM1 baud box: nine rates") << QStringLiteral("COM1波特率组合框") << true;
    QTest::newRow("COM4 parity box, lowest in the frame: three items") << QStringLiteral("COM4校验位组合框") << false;
    QTest::newRow("port box") << QStringLiteral("串口号组合框") << false;
}

void TestDesktopWindow::anOpenListDropsBelowItsFieldBlackOnWhiteAndScrolls()
{
    QFETCH(QString, name);
    QFETCH(bool, scrolls);
    QVERIFY(activate());
    DropDownList *box = window().dropDown(name.toUtf8().constData());
    QVERIFY(box);
    box->selectItem(0); // a text in the field
    const QRect field(box->mapToGlobal(QPoint(0, 0)), box->size());
    QTest::qWait(50);

    // The closed field: black text on white.
    const Ink fieldInk = inkOf(grabScreen(field.adjusted(3, 3, -box->height(), -3)));
    QVERIFY2(fieldInk.whiteShare > 0.5, qPrintable(QStringLiteral("white share %1").arg(fieldInk.whiteShare)));
    QVERIFY(fieldInk.hasBlack);

    QVERIFY(desktop::clickAt(field.center()));
    QWidget *list = box->view()->window();
    QVERIFY2(waitFor([list] { return list->isVisible(); }, kDeadlineMs), "the list did not open");
    std::optional<QRect> shown;
    QVERIFY2(waitFor([&] { return (shown = desktop::viewableGeometry(list->winId())).has_value(); },
                             kDeadlineMs),
             "the list's window is not viewable");

    // Right below its field, as wide, the two together 160 pixels high at
    // most; a list of many items fills them and scrolls.
    QCOMPARE(shown->top(), field.bottom() + 1);
    QCOMPARE(shown->left(), field.left());
    QCOMPARE(shown->width(), field.width());
    QVERIFY2(shown->bottom() - field.top() + 1 <= kOpenListHeight, qPrintable(QStringLiteral("%1 px with the field")
                                                                              .arg(shown->bottom() - field.top() + 1)));
    QScrollBar *bar = box->view()->verticalScrollBar();
    if (scrolls) {
        QCOMPARE(shown->bottom() - field.top() + 1, kOpenListHeight);
        QVERIFY(bar->maximum() > 0);
        const int before = bar->value();
        QVERIFY(desktop::pressKey(QStringLiteral("End")));
        QVERIFY2(waitFor([&] { return bar->value() > before; }, kDeadlineMs), "the list did not scroll");
    } else {
        // Every item in sight.
        QCOMPARE(bar->maximum(), 0);
    }

    // The open list: black text on white.
    QTest::qWait(50);
    const Ink listInk = inkOf(grabScreen(shown->adjusted(2, 2, -2 - (bar->isVisible() ? bar->width() : 0), -2)));
    QVERIFY2(listInk.whiteShare > 0.5, qPrintable(QStringLiteral("white share %1").arg(listInk.whiteShare)));
    QVERIFY(listInk.hasBlack);

    QVERIFY(desktop::pressKey(QStringLiteral("Escape")));
    QVERIFY(waitFor([list] { return !list->isVisible(); }, kDeadlineMs));
}

void TestDesktopWindow::everyBoxIsAnnouncedByItsLabelAndEveryPortByItsDevice()
{
    const QStringList tree = desktop::accessibleTree();
    // role, name as announced (empty: the box's selected text on this platform), label
    struct Box {
        const char *role, *name, *label;
    };
    const Box boxes[] = {
        {"combo box", "", "串口号："},           {"text", "版本号", "版本号："},
        {"combo box", "COM1波特率", "COM1波特率："}, {"combo box", "COM1校验位", "COM1校验位："},
        {"combo box", "COM2波特率", "COM2波特率："}, {"combo box", "COM2校验位", "COM2校验位："},
        {"combo box", "COM3波特率", "COM3波特率："}, {"combo box", "COM3校验位", "COM3校验位："},
        {"combo box", "COM4波特率", "COM4波特率："}, {"combo box", "COM4校验位", "COM4校验位："},
        {"text", "超时时间", "超时时间："},         {"text", "轮询间隔", "轮询间隔："},
        {"text", "发送数据", "发送数据："},         {"text", "接收数据", "接收数据："},
    };
    const QString all = tree.join(QLatin1Char('\n'));
    for (const Box &b : boxes) {
        QStringList found;
        for (const QString &line : tree) {
            const QStringList f = line.trimmed().split(QLatin1Char('\t'));
            if (f.size() >= 4 && f[3] == QString::fromUtf8(b.label))
                found << line.trimmed();
        }
        QVERIFY2(found.size() == 1, qPrintable(QStringLiteral("labelled by %1: %2\n%3")
                                                   .arg(QString::fromUtf8(b.label), found.join(" | "), all)));
        const QStringList f = found.front().split(QLatin1Char('\t'));
        QCOMPARE(f[0], QString::fromUtf8(b.role));
        // A list box is announced by its label and its selected item.
        const QString name = *b.name ? QString::fromUtf8(b.name) : window().portBox()->currentText();
        QCOMPARE(f[1], name);
    }

    // Each port in the list says which device it is.
    DropDownList *ports = window().portBox();
    QVERIFY(ports->count() >= 2);
    for (int i = 0; i < ports->count(); ++i) {
        const int number = ports->itemValue(i);
        const QString about = qtext(PortRegistry::devicePathFor(number) + "\n" + PortRegistry::descriptionFor(number));
        QCOMPARE(ports->itemData(i, Qt::ToolTipRole).toString(), about);
        const QString line = QStringLiteral("list item\t%1\t%2").arg(ports->itemText(i), QString(about).replace("\n", "\\n"));
        const bool listed = std::any_of(tree.begin(), tree.end(), [&](const QString &l) { return l.trimmed() == line; });
        QVERIFY2(listed, qPrintable(line + "\n" + all));
    }
    QVERIFY(PortRegistry::descriptionFor(ports->itemValue(0)) != PortRegistry::descriptionFor(ports->itemValue(1)));
}

void TestDesktopWindow::tabAndShiftTabFollowTheFieldOrder()
{
    const QStringList &order = kTabOrder;
    QVERIFY(activate());
    QCOMPARE(focusName(), order.first());
    auto walk = [&](const QString &key) {
        QStringList seen;
        for (qsizetype i = 0; i < order.size(); ++i) {
            const QString before = focusName();
            if (!desktop::pressKey(key))
                return seen << QStringLiteral("(xdotool failed)");
            (void)waitFor([&] { return focusName() != before; }, kDeadlineMs);
            seen << focusName();
        }
        return seen;
    };
    QStringList forward = order.mid(1);
    forward << order.first();
    QCOMPARE(walk(QStringLiteral("Tab")), forward);
    QStringList backward;
    for (qsizetype i = order.size() - 1; i >= 0; --i)
        backward << order[i];
    QCOMPARE(walk(QStringLiteral("shift+Tab")), backward);
}

void TestDesktopWindow::returnAndEnterPressTheFocusedButtonAndReturnInTheSendBoxSends()
{
    Bench &b = *bench_;
    QVERIFY(activate());
    b.window().connectButton()->setFocus(Qt::TabFocusReason);
    QVERIFY(desktop::pressKey(QStringLiteral("Return")));
    QVERIFY(waitFor([&] { return b.lines().contains(kEnterSettingsLine) && b.allButtonsEnabled(); },
                            kDeadlineMs));
    QCOMPARE(b.link().connected, 1);

    b.device.clearRecords();
    b.window().readButton()->setFocus(Qt::TabFocusReason);
    QVERIFY(desktop::pressKey(QStringLiteral("KP_Enter")));
    QVERIFY(waitFor([&] { return !b.lines().isEmpty() && b.allButtonsEnabled(); }, kDeadlineMs));
    QCOMPARE(b.lines(), QList<QByteArray>{kQueryLine});

    b.device.clearRecords();
    b.window().sendBox()->setFocus(Qt::TabFocusReason);
    b.window().sendBox()->writeText(QStringLiteral("+++@@@AAA=Ver"));
    QVERIFY(desktop::pressKey(QStringLiteral("Return")));
    QVERIFY(waitFor([&] { return !b.lines().isEmpty() && b.allButtonsEnabled(); }, kDeadlineMs));
    QCOMPARE(b.lines(), QList<QByteArray>{"+++@@@AAA=Ver\r\n"});
    QVERIFY(b.messages->messages().isEmpty());
}

void TestDesktopWindow::qtsOwnTextsAreChinese()
{
    // The message box's one button.
    bench_->messages.reset();
    MessageBoxCatcher catcher;
    QStringList buttons;
    catcher.onShown = [&buttons](QMessageBox *box) {
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        QTimer::singleShot(50, box, [box] { box->accept(); });
    };
    QTimer fallback;
    fallback.setSingleShot(true);
    connect(&fallback, &QTimer::timeout, [] { closeOpenMessages(); });
    fallback.start(kDeadlineMs);
    showMessage(stdbytes(gbkOf(QStringLiteral("读取参数失败！"))));
    QCOMPARE(buttons, QStringList{QStringLiteral("确定")});

    // The send box's context menu, opened with the right mouse button.
    QVERIFY(activate());
    EditBox *box = window().sendBox();
    box->writeText(QStringLiteral("abc"));
    QVERIFY(desktop::clickAt(box->mapToGlobal(box->rect().center()), 3));
    QMenu *menu = nullptr;
    QVERIFY2(waitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); },
                             kDeadlineMs),
             "no context menu");
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    QVERIFY2(texts.join(QString()).contains(QStringLiteral("粘贴")), qPrintable(texts.join(" | ")));
    QVERIFY2(texts.join(QString()).contains(QStringLiteral("全选")), qPrintable(texts.join(" | ")));
    for (const QString &text : texts) {
        QString letters = text;
        letters.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&|\\t.*$")));
        QVERIFY2(!letters.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(text));
    }
    QVERIFY(desktop::pressKey(QStringLiteral("Escape")));
    QVERIFY(waitFor([] { return !QApplication::activePopupWidget(); }, kDeadlineMs));
}

void TestDesktopWindow::aMegabytePasteIsSentWholeAndTheWindowStaysResponsive()
{
    Bench &b = *bench_;
    QVERIFY(activate());
    connectBench(b);
    const QByteArray line = "+++@@@AAA=" + QByteArray(1024 * 1024, 'x');
    QGuiApplication::clipboard()->setText(QString::fromLatin1(line));
    EditBox *box = b.window().sendBox();
    box->setFocus(Qt::TabFocusReason);

    // The longest pause of the event loop while the text is pasted, shown and sent.
    QElapsedTimer sinceTick;
    qint64 longestPauseMs = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
        longestPauseMs = std::max(longestPauseMs, sinceTick.restart());
    });
    sinceTick.start();
    ticker.start(10);

    QVERIFY(desktop::pressKey(QStringLiteral("ctrl+v")));
    QVERIFY2(waitFor([&] { return box->text().size() == line.size(); }, kDeadlineMs),
             qPrintable(QStringLiteral("%1 characters in the box").arg(box->text().size())));
    QCOMPARE(box->text().toLatin1(), line);
    QTest::qWait(100); // drawn
    const qint64 pasteMs = longestPauseMs;
    // A key typed at the end of the long text, and taken back.
    QElapsedTimer typing;
    typing.start();
    QVERIFY(desktop::pressKey(QStringLiteral("y")));
    QVERIFY(waitFor([&] { return box->text().size() == line.size() + 1; }, kDeadlineMs));
    QVERIFY(desktop::pressKey(QStringLiteral("BackSpace")));
    QVERIFY(waitFor([&] { return box->text().size() == line.size(); }, kDeadlineMs));
    const qint64 typingMs = typing.elapsed();

    b.click(b.window().sendButton());
    const QByteArray sent = line + "\r\n";
    // What the device end read, byte for byte (the simulated device itself keeps lines of 4 KiB at most).
    QVERIFY2(waitFor([&] { return b.receivedBytes().size() >= sent.size(); }, 60000),
             qPrintable(QStringLiteral("%1 of %2 bytes arrived").arg(b.receivedBytes().size()).arg(sent.size())));
    QCOMPARE(b.receivedBytes(), sent);
    QVERIFY(b.messages->messages().isEmpty());
    qInfo("longest pause of the event loop: %lld ms while pasting, %lld ms in all; a key typed and erased: %lld ms",
          pasteMs, longestPauseMs, typingMs);
    // The edit box lays out and draws its whole line on a change (about 0.3 s
    // each for 1 MB here, several times that on a loaded machine): the bound
    // catches a window that hangs, not a slow one.
    QVERIFY2(longestPauseMs < kLongestPauseMs, qPrintable(QStringLiteral("%1 ms").arg(longestPauseMs)));
}

void TestDesktopWindow::theProgramEndedByASignalLeavesNoLockFile_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM, as a session ends it") << int(SIGTERM);
    QTest::newRow("SIGHUP, as a closed terminal ends it") << int(SIGHUP);
    QTest::newRow("SIGINT, as Ctrl+C ends it") << int(SIGINT);
}

void TestDesktopWindow::theProgramEndedByASignalLeavesNoLockFile()
{
    // The program itself, on this desktop, connected from the keyboard to the
    // bench's device (the first port it lists), then ended by a signal.
    QFETCH(int, signal);
    Bench &b = *bench_;
    const QString terminal = b.terminalPath();
    QString name = terminal.mid(int(qstrlen("/dev/")));
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QStringList lockFiles = {QStringLiteral("/var/lock/LCK..") + name, QStringLiteral("/run/lock/LCK..") + name};
    QProcess program;
    qint64 pid = -1;
    // A lock file of the terminal that names the program (a stranger's stale one may be there too).
    const auto locked = [&] {
        return std::any_of(lockFiles.begin(), lockFiles.end(), [&](const QString &path) {
            QFile lock(path);
            return lock.open(QIODevice::ReadOnly) && lock.readLine().trimmed().toLongLong() == pid;
        });
    };
    // The only window of that name on the desktop, so the keys reach the program.
    window().hide();

    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUORVEX_PATH), {});
    QVERIFY2(program.waitForStarted(kDeadlineMs), qPrintable(program.errorString()));
    pid = program.processId();
    // Its window, activated; the port box has the focus, Tab moves it to the connect button.
    // A window found while the program is still setting up may be gone by the
    // time it is activated (BadWindow on a loaded machine): then no key has
    // gone out, and it is looked for again.
    desktop::ToolRun pressed;
    for (int attempt = 0; attempt < 5 && !(pressed.finished && pressed.exitCode == 0); ++attempt) {
        pressed = desktop::runTool(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
             QString::number(pid), QStringLiteral("--name"), QStringLiteral("Quorvex-V1.00"),
             QStringLiteral("windowactivate"), QStringLiteral("--sync"), QStringLiteral("key"), QStringLiteral("--delay"),
             QStringLiteral("100"), QStringLiteral("Tab"), QStringLiteral("space")},
            kDeadlineMs);
        if (!pressed.errors.contains("BadWindow"))
            break;
    }
    QVERIFY2(pressed.finished && pressed.exitCode == 0, pressed.errors.constData());
    // Connected: the handshake went out and the port stays held, lock file and all.
    QVERIFY2(waitFor([&] { return b.lines().size() == 3 && locked(); }, kDeadlineMs),
             qPrintable(QStringLiteral("%1 lines, lock file %2").arg(b.lines().size()).arg(locked())));
    QCOMPARE(b.lines(), (QList<QByteArray>{kEnterSettingsLine, kVersionLine, kQueryLine}));

    QCOMPARE(::kill(pid_t(pid), signal), 0);
    QVERIFY(program.waitForFinished(kDeadlineMs));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit); // the signal took its course
    QVERIFY2(!locked(), qPrintable(lockFiles.join(u" / ") + " names the ended program"));
}

QTEST_MAIN(TestDesktopWindow)
#include "tst_desktop_window.moc"
