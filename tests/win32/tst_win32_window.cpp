// The Windows window (quorvex.exe) under Wine, against the simulated device on
// this side: the simulator's pseudo-terminal is COM7 of a Wine prefix of the
// test's own (a link in its dosdevices folder), registered with SetupAPI as a
// present port, so the window lists it and opens it the way it opens a USB
// adapter on Windows. The window is driven and read through Win32 only, by
// quorvex-window-driver.exe (window_driver.cpp); every byte the window sends is
// checked where the device reads it.
//
// Wine takes the ANSI code page from LC_CTYPE: QUORVEX_WINE_CODE_PAGE picks
// 936 (GBK, a Chinese Windows: the default), 1252 (a European one) or 65001 (a
// Windows with the UTF-8 option), and the test checks that the programs run
// under it. Messages, captions and lines are compared with texts written out
// here, not with the program's own constants: the same texts and bytes under
// every code page. QUORVEX_WINE_PREFIX names a prefix to reuse between runs
// (made and set up by the first); without it the test makes one of its own.
//
// The X display has two screens, 1366 x 768 (screen 0) and 1920 x 1080
// (screen 1): the layout check runs on both at 100 to 200 % (LogPixels).
//
// Needs wine, Xvfb (the CTest entry runs the test under xvfb-run) and the
// locales; QUORVEX_WINDOWS_BUILD names the MinGW build folder.

#include "devsim/device_server.h"
#include "support/device_lines.h"
#include "support/layout_reference.h"
#include "support/terminal_numbers.h"
#include "support/test_printing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <memory>

using namespace quorvex::devsim;
using namespace std::chrono_literals;

namespace {

// Written out here, byte for byte, as the operator must see them.
const QString kOpenFailed = QStringLiteral("串口打开失败！") + QString(31, u' ')
    + QStringLiteral("\r\n\r\n1.USB是否松动？\r\n2.串口号是否选择正确？\r\n3.串口是否被占用？");
const QString kConnectFailed = QStringLiteral("连接失败！") + QString(32, u' ')
    + QStringLiteral("\r\n\r\n1.串口号是否正确？\r\n2.仪表是否处于上电设置状态？");
const QString kReadFailed = QStringLiteral("读取参数失败！");
const QString kReopenFailed = QStringLiteral("串口连接失败");

const QString kIdle = QStringLiteral("连接:1 读取:1 设置:1 发送:1");
const QString kConnectedIdle = QStringLiteral("断开:1 读取:1 设置:1 发送:1");

constexpr int kComPort = 7;       // the simulator, mapped in dosdevices
constexpr int kAbsentComPort = 12; // listed by SetupAPI, but nothing behind it

const QString kBuild = QStringLiteral(QUORVEX_WINDOWS_BUILD);

// The X screens of the test's display (xvfb-run's server arguments in the CTest entry).
const QSize kScreens[] = {QSize(1366, 768), QSize(1920, 1080)};

// Set up once per prefix: a reused prefix with this file skips the set-up.
const char kPrefixReadyFile[] = "quorvex-test-ready";

// The lines the device received, one a line, for a failure's message.
QString describedLines(const QList<QByteArray> &actual, const QList<QByteArray> &expected)
{
    QString out = QStringLiteral("received:");
    for (const QByteArray &line : actual)
        out += u'\n' + QString::fromLatin1(line.toPercentEncoding(" +@=,?"));
    out += QStringLiteral("\nexpected:");
    for (const QByteArray &line : expected)
        out += u'\n' + QString::fromLatin1(line.toPercentEncoding(" +@=,?"));
    return out;
}

QString windowsPath(const QString &unixPath)
{
    return QStringLiteral("Z:") + QString(unixPath).replace(u'/', u'\\');
}

QString unescaped(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar c = text[++i];
        if (c == u'r')
            out += u'\r';
        else if (c == u'n')
            out += u'\n';
        else if (c == u't')
            out += u'\t';
        else if (c == u'x' && i + 2 < text.size()) {
            out += QChar(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

QString escaped(const QString &text)
{
    QString out = text;
    out.replace(u'\\', QStringLiteral("\\\\")).replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return out;
}

// Runs a Wine program of the test's prefix and waits for it.
bool runWine(const QProcessEnvironment &env, const QStringList &args, int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(args.front(), args.mid(1));
    return p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class Win32WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void windowAndControlsAreAsLaidOut_data();
    void windowAndControlsAreAsLaidOut();
    void connectReadSetSendAndDisconnectInThePowerOnWindow();
    void digitsTypedInsideAHeldNumberKeepTheCaretWhereTheTypingLeftIt();
    void bytesThatAreNoGbkGoBackToTheDeviceAsTheyCame();
    void failuresShowTheirMessageAndLeaveTheButtonsIdle_data();
    void failuresShowTheirMessageAndLeaveTheButtonsIdle();
    void choosingAnAbsentPortWhileConnectedDropsTheLink();
    void closingTheWindowDuringACommandEndsTheProgramAtOnce();
    void tabWalksTheControlsAndTheDigitFilterDropsWhatIsNoNumber();

private:
    // The driver's answer to `command` after its "ok " (the test fails on anything else).
    QString ask(const QString &command, int timeoutMs = 15000);
    QStringList askLines(const QString &command);
    // Starts the simulated device (with its settings window just opened) and the window.
    void start(DeviceOptions options = {});
    void mapComPort(const QString &unixPath);
    // The prefix's screen resolution, as Windows' display scale sets it (96: 100 %).
    void setDpi(int dpi);
    // The driver (and Wine's server) on X screen `screen` of the display.
    void startDriver(int screen);
    void stopWine();
    QString buttons() { return ask(QStringLiteral("buttons")); }
    QString text(const QString &control) { return unescaped(ask(QStringLiteral("text ") + control)); }
    // The open message box's text once one shows; the test fails when none comes in time.
    QString awaitMessage(int timeoutMs = 15000);
    void awaitButtons(const QString &state, int timeoutMs = 15000);
    // Clicks `button` and returns the distinct states of the four buttons from
    // just before the click until they read `finalState`.
    QStringList clickAndTrace(const QString &button, const QString &finalState);
    QList<QByteArray> lines() const;
    // The processor time that quorvex.exe and the prefix's Wine server have used, in ms.
    qint64 processorMs() const;

    QTemporaryDir scratch_;
    QString prefix_;
    QProcessEnvironment wineEnv_;
    QProcess driver_;
    std::unique_ptr<DeviceServer> device_;
    bool windowUp_ = false;
    int dpi_ = 96;
    int codePage_ = 936;
    int screen_ = -1;
    QString display_;
    QHash<QString, int> controlIds_; // from the first layout check: ids stay the same from run to run
    QElapsedTimer clicked_;
    Clock::time_point clickedAt_ {};
};

QString Win32WindowTest::ask(const QString &command, int timeoutMs)
{
    driver_.write((command + u'\n').toUtf8());
    QElapsedTimer waited;
    waited.start();
    while (!driver_.canReadLine()) {
        if (waited.elapsed() > timeoutMs || driver_.state() != QProcess::Running) {
            qWarning("no answer to %s", qPrintable(command));
            return QString();
        }
        driver_.waitForReadyRead(100);
    }
    const QString line = QString::fromUtf8(driver_.readLine()).chopped(1);
    if (!line.startsWith(u"ok")) {
        qWarning("%s: %s", qPrintable(command), qPrintable(line));
        return QString();
    }
    return line.mid(3);
}

QStringList Win32WindowTest::askLines(const QString &command)
{
    const int count = ask(command).toInt();
    QStringList out;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer waited;
        waited.start();
        while (!driver_.canReadLine() && waited.elapsed() < 5000)
            driver_.waitForReadyRead(100);
        out << QString::fromUtf8(driver_.readLine()).chopped(1);
    }
    return out;
}

void Win32WindowTest::initTestCase()
{
    QVERIFY2(QFile::exists(kBuild + "/src/quorvex.exe"), "build the Windows programs first (scripts/build-windows.sh)");
    display_ = qEnvironmentVariable("DISPLAY").section(u'.', 0, 0);
    QVERIFY2(!display_.isEmpty(), "Wine needs an X display (run under xvfb-run)");
    QVERIFY(scratch_.isValid());
    codePage_ = qEnvironmentVariableIsSet("QUORVEX_WINE_CODE_PAGE") ? qEnvironmentVariableIntValue("QUORVEX_WINE_CODE_PAGE")
                                                                   : 936;
    prefix_ = qEnvironmentVariable("QUORVEX_WINE_PREFIX");
    if (prefix_.isEmpty())
        prefix_ = scratch_.filePath(QStringLiteral("prefix"));
    wineEnv_ = QProcessEnvironment::systemEnvironment();
    wineEnv_.insert(QStringLiteral("WINEPREFIX"), prefix_);
    wineEnv_.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    // Not Wine's Mono and Gecko installers: the programs need neither.
    wineEnv_.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    // The ANSI code page follows LC_CTYPE, and only a locale that glibc has
    // (generated by the set-up script); the messages stay Chinese (LANG).
    wineEnv_.remove(QStringLiteral("LC_ALL"));
    wineEnv_.remove(QStringLiteral("LC_CTYPE"));
    wineEnv_.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
    if (codePage_ == 1252)
        wineEnv_.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    else if (codePage_ == 65001)
        wineEnv_.insert(QStringLiteral("LC_CTYPE"), QStringLiteral("hi_IN.UTF-8"));
    else
        QCOMPARE(codePage_, 936);

    QElapsedTimer booting;
    booting.start();
    const bool ready = QFile::exists(prefix_ + u'/' + QLatin1String(kPrefixReadyFile));
    // A reused prefix: whatever an earlier run left running goes first.
    if (ready)
        stopWine();
    if (!ready) {
        QVERIFY2(runWine(wineEnv_, {QStringLiteral("wineboot"), QStringLiteral("-i")}), "wineboot -i failed");
        // Wine draws the window's frame itself and waits for no window manager
        // (there is none on the test's screen: a managed window's hiding would wait
        // 2 s for one), and the system's dialog faces show Chinese.
        QFile reg(scratch_.filePath(QStringLiteral("setup.reg")));
        QVERIFY(reg.open(QIODevice::WriteOnly));
        QString faces;
        for (const char *face : {"Tahoma", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif", "SimSun", "宋体"})
            faces += QStringLiteral("\"%1\"=\"WenQuanYi Micro Hei\"\r\n").arg(QString::fromUtf8(face));
        reg.write(QStringLiteral("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n\"Decorated\"=\"N\"\r\n\"Managed\"=\"N\"\r\n\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n%1\r\n")
                      .arg(faces)
                      .toUtf8());
        reg.close();
        QVERIFY(runWine(wineEnv_, {QStringLiteral("wine"), QStringLiteral("regedit"), QStringLiteral("/S"),
                                   windowsPath(reg.fileName())}));
    }
    setDpi(96);

    startDriver(0);
    QCOMPARE(ask(QStringLiteral("codepage")), QString::number(codePage_));
    if (!ready) {
        // Two present ports, as SetupAPI lists a USB adapter: the simulator's, and one with nothing behind it.
        QCOMPARE(ask(QStringLiteral("addport %1 Quorvex simulator (COM%1)").arg(kComPort)), QString());
        QCOMPARE(ask(QStringLiteral("addport %1 USB-SERIAL CH340 (COM%1)").arg(kAbsentComPort)), QString());
        QFile marker(prefix_ + u'/' + QLatin1String(kPrefixReadyFile));
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }
    qInfo("Wine prefix ready in %lld ms (code page %d)", booting.elapsed(), codePage_);
}

void Win32WindowTest::startDriver(int screen)
{
    if (screen == screen_ && driver_.state() == QProcess::Running)
        return;
    if (driver_.state() == QProcess::Running) {
        // Wine's server keeps the display it started on: it goes with the driver.
        driver_.write("quit\n");
        driver_.waitForFinished(10000);
        stopWine();
    }
    wineEnv_.insert(QStringLiteral("DISPLAY"), QStringLiteral("%1.%2").arg(display_).arg(screen));
    driver_.setProcessEnvironment(wineEnv_);
    // Wine's own chatter (and the server's, which the first program starts) stays out of the test's output.
    driver_.setStandardErrorFile(QProcess::nullDevice());
    driver_.start(QStringLiteral("wine"), {kBuild + "/tests/win32/quorvex-window-driver.exe"});
    QVERIFY(driver_.waitForStarted());
    screen_ = screen;
}

void Win32WindowTest::stopWine()
{
    QProcess server;
    server.setProcessEnvironment(wineEnv_);
    server.start(QStringLiteral("wineserver"), {QStringLiteral("-k")});
    server.waitForFinished(30000);
    // -k returns once the signal is sent; the next program starts a new server after the old one is gone.
    server.start(QStringLiteral("wineserver"), {QStringLiteral("-w")});
    server.waitForFinished(30000);
}

void Win32WindowTest::cleanupTestCase()
{
    if (driver_.state() == QProcess::Running) {
        driver_.write("quit\n");
        driver_.waitForFinished(10000);
    }
    stopWine();
}

void Win32WindowTest::mapComPort(const QString &unixPath)
{
    const QString link = prefix_ + QStringLiteral("/dosdevices/com%1").arg(kComPort);
    QFile::remove(link);
    QVERIFY(QFile::link(unixPath, link));
}

void Win32WindowTest::start(DeviceOptions options)
{
    device_ = std::make_unique<DeviceServer>(ServerOptions {options, false});
    QVERIFY(device_->start());
    // Every run gets a new terminal: the link follows it.
    mapComPort(QString::fromStdString(device_->terminalPath()));
    const QString launched = ask(QStringLiteral("launch \"%1\"").arg(windowsPath(kBuild + "/src/quorvex.exe")), 30000);
    QVERIFY2(!launched.isEmpty(), "the window did not show");
    windowUp_ = true;
    device_->powerCycle();
}

void Win32WindowTest::setDpi(int dpi)
{
    QVERIFY(runWine(wineEnv_, {QStringLiteral("wine"), QStringLiteral("reg"), QStringLiteral("add"),
                               QStringLiteral("HKCU\\Control Panel\\Desktop"), QStringLiteral("/v"),
                               QStringLiteral("LogPixels"), QStringLiteral("/t"), QStringLiteral("REG_DWORD"),
                               QStringLiteral("/d"), QString::number(dpi), QStringLiteral("/f")}));
    dpi_ = dpi;
}

void Win32WindowTest::cleanup()
{
    if (windowUp_) {
        windowUp_ = false;
        if (ask(QStringLiteral("message")) != u"none")
            ask(QStringLiteral("dismiss"));
        QCOMPARE(ask(QStringLiteral("close")), QStringLiteral("0"));
    }
    if (device_)
        device_->stop();
    device_.reset();
    if (dpi_ != 96)
        setDpi(96);
}

QString Win32WindowTest::awaitMessage(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        const QString message = ask(QStringLiteral("message"));
        if (message != u"none")
            return message;
        QTest::qWait(5);
    }
    return QStringLiteral("(no message came)");
}

void Win32WindowTest::awaitButtons(const QString &state, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    QString now;
    while (waited.elapsed() < timeoutMs) {
        now = buttons();
        if (now == state)
            return;
        QTest::qWait(5);
    }
    QCOMPARE(now, state);
}

QStringList Win32WindowTest::clickAndTrace(const QString &button, const QString &finalState)
{
    ask(QStringLiteral("trace start"));
    const QString before = buttons();
    clicked_.start();
    clickedAt_ = Clock::now();
    ask(QStringLiteral("click ") + button);
    // The click is posted: first its command begins (the buttons change), then
    // it ends in `finalState`, which may be the state before it.
    QElapsedTimer begun;
    begun.start();
    while (buttons() == before && begun.elapsed() < 10000)
        QTest::qWait(5);
    awaitButtons(finalState);
    return ask(QStringLiteral("trace stop")).split(u'|');
}

QList<QByteArray> Win32WindowTest::lines() const
{
    QList<QByteArray> out;
    for (const ReceivedLine &l : device_->receivedLines())
        out << QByteArray::fromStdString(l.line);
    return out;
}

qint64 Win32WindowTest::processorMs() const
{
    const QByteArray ours = "WINEPREFIX=" + prefix_.toUtf8();
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    qint64 ticks = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (!pid.front().isDigit())
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || !environ.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        if ((name != "quorvex.exe" && !name.startsWith("wineserver")) || !environ.readAll().split('\0').contains(ours))
            continue;
        // utime and stime, the 14th and 15th fields, counted after the command's closing parenthesis.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            ticks += fields[11].toLongLong() + fields[12].toLongLong();
    }
    return ticks * 1000 / ticksPerSecond;
}

void Win32WindowTest::windowAndControlsAreAsLaidOut_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("screen");
    // The program is per-monitor DPI aware: it scales its own layout, as far as the screen allows.
    for (int screen = 0; screen < int(std::size(kScreens)); ++screen) {
        for (int dpi : {96, 120, 144, 192}) {
            const QSize size = kScreens[screen];
            QTest::addRow("%d dpi, %dx%d", dpi, size.width(), size.height()) << dpi << screen;
        }
    }
}

void Win32WindowTest::windowAndControlsAreAsLaidOut()
{
    QFETCH(int, dpi);
    QFETCH(int, screen);
    startDriver(screen);
    if (dpi != 96)
        setDpi(dpi);
    start();
    // The window: caption, fixed frame with the system menu and a minimize
    // button only, 590 x 588 with its frame at 100 %, centred in the work area.
    const QString facts = ask(QStringLiteral("window"));
    QVERIFY2(facts.endsWith(u"caption=Quorvex-V1.00"), qPrintable(facts));
    const QString style = facts.section(u' ', 0, 0).section(u'=', 1);
    const quint32 windowStyle = style.toUInt(nullptr, 16);
    QCOMPARE(windowStyle & 0x00C00000u, 0x00C00000u); // WS_CAPTION
    QCOMPARE(windowStyle & 0x00080000u, 0x00080000u); // WS_SYSMENU
    QCOMPARE(windowStyle & 0x00020000u, 0x00020000u); // WS_MINIMIZEBOX
    QCOMPARE(windowStyle & 0x00010000u, 0u);          // no WS_MAXIMIZEBOX
    QCOMPARE(windowStyle & 0x00040000u, 0u);          // no WS_THICKFRAME: not resizable
    // Per-monitor DPI aware (its manifest), with its version resource and icon.
    QVERIFY2(facts.contains(u" awareness=2 "), qPrintable(facts));
    QCOMPARE(ask(QStringLiteral("program ") + windowsPath(kBuild + "/src/quorvex.exe")),
             QStringLiteral("version=" QUORVEX_VERSION " file=quorvex.exe icons=1"));
    auto numbers = [&facts](const char *key, int count) {
        QList<int> out;
        for (const QString &n : facts.section(QLatin1String(key), 1).section(u' ', 0, count - 1).split(QRegularExpression(QStringLiteral("[ x]"))))
            out << n.toInt();
        return out;
    };
    const QList<int> outer = numbers("outer=", 4);
    const QList<int> work = numbers("work=", 4);
    QCOMPARE(numbers("screen=", 1), (QList<int> {kScreens[screen].width(), kScreens[screen].height()}));
    const QRect workArea(work[0], work[1], work[2], work[3]);
    const QRect window(outer[0], outer[1], outer[2], outer[3]);

    // At the screen's scale when the window fits the work area so, else at the
    // largest scale that fits, never below 100 %: every length alike.
    auto outerAt = [](int layoutDpi) {
        return QSize(int(std::lround(590 * layoutDpi / 96.0)), int(std::lround(588 * layoutDpi / 96.0)));
    };
    int layoutDpi = dpi;
    while (layoutDpi > 96 && !(outerAt(layoutDpi).width() <= work[2] && outerAt(layoutDpi).height() <= work[3]))
        --layoutDpi;
    // A length of the table at the layout's scale, rounded to the nearest pixel.
    auto scaled = [layoutDpi](int pixels) { return int(std::lround(pixels * layoutDpi / 96.0)); };
    QCOMPARE(window.size(), outerAt(layoutDpi));
    QVERIFY2(workArea.contains(window), qPrintable(facts));
    QVERIFY2(std::abs(window.center().x() - workArea.center().x()) <= 1, qPrintable(facts));
    QVERIFY2(std::abs(window.center().y() - workArea.center().y()) <= 1, qPrintable(facts));
    const QList<int> client = numbers("client=", 1);

    // Every control of the reference, and no other, with its kind, frame, place, text and state.
    const QStringList dumped = askLines(QStringLiteral("layout"));
    QHash<QString, QStringList> byName;
    for (const QString &line : dumped)
        byName.insert(line.section(u'\t', 0, 0), line.split(u'\t'));
    const QList<LaidOutControl> reference = readLayoutReference();
    QCOMPARE(byName.size(), reference.size());
    const QHash<QString, QString> classOfKind {{"label", "Static"}, {"frame", "QuorvexGroupFrame"},
                                                {"list", "ComboBox"},  {"edit", "Edit"},
                                                {"button", "Button"},  {"check", "Button"}};
    QStringList mismatches;
    for (const LaidOutControl &c : reference) {
        const QStringList f = byName.value(c.name);
        if (f.size() != 15) {
            mismatches << c.name + ": missing";
            continue;
        }
        const QString frame = f[2] == u"-" ? QString() : f[2];
        const QRect rect(f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt());
        const quint32 controlStyle = f[7].toUInt(nullptr, 16);
        const quint32 extendedStyle = f[8].toUInt(nullptr, 16);
        const bool enabled = f[9] == u"1";
        // A list shows its selected item; the reference has the text before the port list is filled.
        const QString shown = c.kind == u"list" ? QString() : unescaped(f[12]);
        QStringList wrong;
        if (f[1] != classOfKind.value(c.kind))
            wrong << "class " + f[1];
        if (frame != c.frame)
            wrong << "frame " + frame;
        const QRect laidOut(scaled(c.rect.x()), scaled(c.rect.y()), scaled(c.rect.width()), scaled(c.rect.height()));
        if (rect != laidOut)
            wrong << QStringLiteral("rect %1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
        if (shown != c.text)
            wrong << "text " + shown;
        if (enabled != c.enabled)
            wrong << QStringLiteral("enabled %1").arg(enabled);
        if (c.kind == u"list" && (controlStyle & 0x3) != 0x3) // CBS_DROPDOWNLIST
            wrong << "not a drop-down list";
        // The button types: a plain push button (never a default one), a check box the system ticks itself.
        if (c.kind == u"button" && (controlStyle & 0xF) != 0x0) // BS_TYPEMASK, BS_PUSHBUTTON
            wrong << QStringLiteral("button type %1").arg(controlStyle & 0xF);
        if (c.kind == u"check" && (controlStyle & 0xF) != 0x3) // BS_AUTOCHECKBOX
            wrong << QStringLiteral("check box type %1").arg(controlStyle & 0xF);
        // Labels: left-aligned, centred vertically, '&' shown as it is.
        if (c.kind == u"label" && (controlStyle & 0x2BF) != 0x280) // SS_TYPEMASK, SS_CENTERIMAGE, SS_NOPREFIX
            wrong << QStringLiteral("label style %1").arg(controlStyle, 0, 16);
        // Tab stops where the keyboard goes; none on labels and frames.
        const bool stop = c.kind == u"list" || c.kind == u"edit" || c.kind == u"button" || c.kind == u"check";
        if (bool(controlStyle & 0x00010000) != stop) // WS_TABSTOP
            wrong << "tab stop";
        // Every control inside the window's client area or its frame.
        const QSize inside = frame.isEmpty() ? QSize(client[0], client[1])
                                             : QSize(byName.value(frame).value(5).toInt(), byName.value(frame).value(6).toInt());
        if (!QRect(QPoint(0, 0), inside).contains(rect))
            wrong << QStringLiteral("outside its frame (%1x%2)").arg(inside.width()).arg(inside.height());
        // A control id of its own that its parent finds it by, the same in every run.
        const int id = f[13].toInt();
        if (id <= 2 || f[14] != u"1") // 1 and 2 are the dialog keys' IDOK and IDCANCEL
            wrong << QStringLiteral("id %1 (found by it: %2)").arg(id).arg(f[14]);
        if (controlIds_.contains(c.name) && controlIds_.value(c.name) != id)
            wrong << QStringLiteral("id %1, %2 before").arg(id).arg(controlIds_.value(c.name));
        controlIds_.insert(c.name, id);
        if (c.kind == u"check" && f[10] != u"1")
            wrong << "not ticked";
        if (c.kind == u"edit") {
            // The three number boxes are centred with the digit filter; the version
            // box and the send and receive boxes have a thin border, the others a sunken one.
            const bool number = c.name.contains(u"时间") || c.name.contains(u"间隔") || c.name.contains(u"版本号");
            if (bool(controlStyle & 0x2000) != number) // ES_NUMBER
                wrong << "digit filter";
            if (bool(controlStyle & 0x1) != number) // ES_CENTER
                wrong << "alignment";
            // An edit box given WS_BORDER draws a thin line itself (and drops the
            // style); a sunken one has WS_EX_CLIENTEDGE.
            const bool thin = !c.name.contains(u"时间") && !c.name.contains(u"间隔");
            if (bool(extendedStyle & 0x200) == thin)
                wrong << "border";
            // No length limit of its own (by default an edit box cuts typing and pastes at about 32,000 characters).
            if (f[11].toLongLong() < 0x7FFFFFFE)
                wrong << "limit " + f[11];
        }
        if (!wrong.isEmpty())
            mismatches << c.name + ": " + wrong.join(u", ");
    }
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(u'\n')));
    QSet<int> ids;
    for (const QStringList &f : byName)
        ids.insert(f.value(13).toInt());
    QCOMPARE(ids.size(), byName.size());

    // The lists: the baud and parity items with their values and nothing
    // selected; the port box lists SetupAPI's ports in its order and shows the first.
    const QString baud = QStringLiteral("-1 1200=120 2400=240 4800=480 9600=960 19200=1920 38400=3840 57600=5760 "
                                        "115200=11520 230400=0");
    const QString parity = QStringLiteral("-1 none=0 odd=1 even=2");
    for (int n = 1; n <= 4; ++n) {
        QCOMPARE(ask(QStringLiteral("items COM%1波特率组合框").arg(n)), baud);
        QCOMPARE(ask(QStringLiteral("items COM%1校验位组合框").arg(n)), parity);
    }
    QCOMPARE(ask(QStringLiteral("items 串口号组合框")), QStringLiteral("0 COM7=7 COM12=12"));
    // The open list is 160 pixels high with its field (Wine reports the list's part alone).
    const QString heights = ask(QStringLiteral("dropped 串口号组合框"));
    QCOMPARE(heights.section(u' ', 0, 0), QStringLiteral("field=%1").arg(scaled(32)));
    QCOMPARE(heights.section(QStringLiteral("open="), 1).toInt() + scaled(32), scaled(160));
    QCOMPARE(buttons(), kIdle);
}

void Win32WindowTest::connectReadSetSendAndDisconnectInThePowerOnWindow()
{
    start();
    // Connect: the handshake's three lines, the first after the 200 ms reopen pause.
    QStringList states = clickAndTrace(QStringLiteral("连接按钮"), kConnectedIdle);
    QVERIFY2(states.contains(QStringLiteral("连接中:0 读取:0 设置:0 发送:0")), qPrintable(states.join(u'|')));
    QCOMPARE(states.last(), kConnectedIdle);
    {
        const QList<QByteArray> expected {kEnterSettingsLine, kVersionLine, kQueryLine};
        QVERIFY2(lines() == expected, qPrintable(describedLines(lines(), expected)));
    }
    QVERIFY(device_->receivedLines().front().at - clickedAt_ >= 200ms);
    QCOMPARE(text(QStringLiteral("版本号编辑框")), QStringLiteral("V1.20\r\n"));
    QCOMPARE(text(QStringLiteral("超时时间编辑框")), QStringLiteral("1000"));
    // The last field keeps the reply's line end, as the box shows it.
    QCOMPARE(text(QStringLiteral("轮询间隔编辑框")), QStringLiteral("100\r\n"));
    QCOMPARE(ask(QStringLiteral("items COM1波特率组合框")).section(u' ', 0, 0), QStringLiteral("3")); // 9600

    // Read: the device's new parameters reach the boxes.
    QVERIFY(device_->setParameters({"19200", "odd", "9600", "none", "4800", "even", "115200", "none", "2500", "300"}));
    device_->clearRecords();
    states = clickAndTrace(QStringLiteral("读取按钮"), kConnectedIdle);
    QVERIFY2(states.contains(QStringLiteral("断开:0 读取中:0 设置:0 发送:0")), qPrintable(states.join(u'|')));
    {
        const QList<QByteArray> expected {kQueryLine};
        QVERIFY2(lines() == expected, qPrintable(describedLines(lines(), expected)));
    }
    QVERIFY(device_->receivedLines().front().at - clickedAt_ >= 200ms);
    QCOMPARE(text(QStringLiteral("发送数据文本框")), QString::fromLatin1(kQueryLine));
    QCOMPARE(text(QStringLiteral("接收数据文本框")),
             QStringLiteral("+++@@@AAA=19200,odd,9600,none,4800,even,115200,none,2500,300\r\n"));
    QCOMPARE(ask(QStringLiteral("items COM1波特率组合框")).section(u' ', 0, 0), QStringLiteral("4")); // 19200
    QCOMPARE(ask(QStringLiteral("items COM3校验位组合框")).section(u' ', 0, 0), QStringLiteral("2")); // even
    QCOMPARE(text(QStringLiteral("超时时间编辑框")), QStringLiteral("2500"));

    // Set: what the operator chose and typed goes out; a number past the range is held at its end.
    QCOMPARE(ask(QStringLiteral("choose COM2波特率组合框 8")), QString()); // 230400
    ask(QStringLiteral("type 轮询间隔编辑框 12345"));
    QCOMPARE(text(QStringLiteral("轮询间隔编辑框")), QStringLiteral("10000"));
    device_->clearRecords();
    states = clickAndTrace(QStringLiteral("设置按钮"), kConnectedIdle);
    QVERIFY2(states.contains(QStringLiteral("断开:0 读取:0 设置中:0 发送:0")), qPrintable(states.join(u'|')));
    {
        const QList<QByteArray> expected {"+++@@@AAA=19200,odd,230400,none,4800,even,115200,none,2500,10000\r\n"};
        QVERIFY2(lines() == expected, qPrintable(describedLines(lines(), expected)));
    }
    QCOMPARE(device_->parameters()[2], std::string("230400"));

    // Send: the send box's text in GBK, with CR LF.
    ask(QStringLiteral("type 发送数据文本框 hello 你好"));
    device_->clearRecords();
    states = clickAndTrace(QStringLiteral("发送按钮"), kConnectedIdle);
    QVERIFY2(states.contains(QStringLiteral("断开:0 读取:0 设置:0 发送中:0")), qPrintable(states.join(u'|')));
    QTRY_COMPARE(device_->receivedBytes(), std::string("hello \xc4\xe3\xba\xc3\r\n"));
    // A reply to a free line reaches the receive box after the command has
    // ended, while the window idles: the port's bytes wake its message loop.
    ask(QStringLiteral("type 发送数据文本框 +++@@@AAA=Ver"));
    device_->clearRecords();
    clickAndTrace(QStringLiteral("发送按钮"), kConnectedIdle);
    QTRY_COMPARE(text(QStringLiteral("接收数据文本框")), QStringLiteral("V1.20\r\n"));
    QCOMPARE(device_->receivedBytes(), std::string(kVersionLine));

    // Disconnect: the working line; the connect button keeps "断开" while it goes out.
    device_->clearRecords();
    states = clickAndTrace(QStringLiteral("连接按钮"), kIdle);
    QVERIFY2(states.contains(QStringLiteral("断开:0 读取:0 设置:0 发送:0")), qPrintable(states.join(u'|')));
    QCOMPARE(device_->receivedBytes(), std::string(kWorkingLine));
    QCOMPARE(device_->mode(), DeviceMode::NormalWork);
}

void Win32WindowTest::digitsTypedInsideAHeldNumberKeepTheCaretWhereTheTypingLeftIt()
{
    start();
    // "2|000" + 5 is 25000, which the range rule holds at 10000; the caret
    // stays after the second digit (not at the start), so Backspace takes the first 0.
    for (const QString &box : {QStringLiteral("超时时间编辑框"), QStringLiteral("轮询间隔编辑框")}) {
        ask(QStringLiteral("type %1 2000").arg(box));
        QCOMPARE(ask(QStringLiteral("caret %1 1").arg(box)), QStringLiteral("1 1"));
        ask(QStringLiteral("chars %1 5").arg(box));
        QTRY_COMPARE(text(box), QStringLiteral("10000"));
        QCOMPARE(ask(QStringLiteral("caret ") + box), QStringLiteral("2 2"));
        ask(QStringLiteral("chars %1 \\x08").arg(box));
        QTRY_COMPARE(text(box), QStringLiteral("1000"));
        // At the end of a number past the range the caret stays at the end.
        ask(QStringLiteral("caret %1 4").arg(box));
        ask(QStringLiteral("chars %1 77").arg(box));
        QTRY_COMPARE(text(box), QStringLiteral("10000"));
        QCOMPARE(ask(QStringLiteral("caret ") + box), QStringLiteral("5 5"));
    }
}

void Win32WindowTest::bytesThatAreNoGbkGoBackToTheDeviceAsTheyCame()
{
    start();
    clickAndTrace(QStringLiteral("连接按钮"), kConnectedIdle);
    // A timeout field with the byte 0xFF, no character of GBK (and one that
    // Wine's copy of code page 936 cannot read; the reply's fields take a byte
    // from 0x80 up with the byte after it, so a digit follows it, not the
    // comma): the box shows what the code page makes of it, and the set line
    // carries it back byte for byte.
    const std::string reply("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,1\xff" "0,300\r\n");
    device_->setOverride([reply](const std::string &line) -> std::optional<Reply> {
        if (line == kQueryLine)
            return Reply {{reply, 0ms}};
        return Reply {{"+++@@@AAA=set ok\r\n", 0ms}};
    });
    clickAndTrace(QStringLiteral("读取按钮"), kConnectedIdle);
    QCOMPARE(ask(QStringLiteral("message")), QStringLiteral("none"));
    device_->clearRecords();
    clickAndTrace(QStringLiteral("设置按钮"), kConnectedIdle);
    QCOMPARE(ask(QStringLiteral("message")), QStringLiteral("none"));
    const QList<QByteArray> sent = lines();
    QVERIFY2(sent.size() == 1 && sent.front().startsWith("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,1\xff" "0,300"),
             qPrintable(describedLines(sent, {QByteArray::fromStdString(reply)})));
}

void Win32WindowTest::failuresShowTheirMessageAndLeaveTheButtonsIdle_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QList<QByteArray>>("expectedLines");
    QTest::addColumn<int>("atLeastMs"); // the message shows no earlier than this after the click
    // A failed connect drops the link before its message; a failed read after it.
    QTest::addColumn<QString>("connectCaption");

    // The first open fails: nothing behind COM7.
    QTest::newRow("open failure") << "absent" << "连接按钮" << kOpenFailed << QList<QByteArray> {} << 200 << "连接";
    QTest::newRow("refused settings mode") << "refuse" << "连接按钮" << kConnectFailed
                                           << QList<QByteArray> {kEnterSettingsLine} << 200 << "连接";
    // 200 ms reopen pause, then 100 polls of 20 ms without a reply.
    QTest::newRow("silent device") << "silent" << "连接按钮" << kConnectFailed
                                   << QList<QByteArray> {kEnterSettingsLine} << 2200 << "连接";
    // Connected first; the device goes away when the query reaches it.
    QTest::newRow("device dies mid-read") << "dies" << "读取按钮" << kReadFailed << QList<QByteArray> {kQueryLine}
                                          << 2200 << "断开";
}

void Win32WindowTest::failuresShowTheirMessageAndLeaveTheButtonsIdle()
{
    QFETCH(QString, failure);
    QFETCH(QString, button);
    QFETCH(QString, message);
    QFETCH(QList<QByteArray>, expectedLines);
    QFETCH(int, atLeastMs);
    QFETCH(QString, connectCaption);

    DeviceOptions options;
    if (failure == u"refuse")
        options.fault = {FaultKind::Refuse, 0};
    if (failure == u"silent")
        options.fault = {FaultKind::Silent, 0};
    start(options);
    if (failure == u"absent")
        mapComPort(scratch_.filePath(QStringLiteral("no-such-terminal")));
    if (failure == u"dies") {
        clickAndTrace(QStringLiteral("连接按钮"), kConnectedIdle);
        device_->clearRecords();
        // When the query arrives the adapter is pulled: no reply ever comes.
        device_->setOverride([this](const std::string &line) -> std::optional<Reply> {
            if (line == kQueryLine)
                QMetaObject::invokeMethod(this, [this] { device_->unplug(); }, Qt::QueuedConnection);
            return Reply {};
        });
    }

    clicked_.start();
    ask(QStringLiteral("click ") + button);
    if (atLeastMs >= 2000) {
        // While the command polls for the reply that never comes, the program
        // and Wine's server sleep: the UI thread in the kernel between polls,
        // the port's reader between bytes. Nothing asks the window meanwhile.
        QTest::qWait(400);
        const qint64 before = processorMs();
        QTest::qWait(1500);
        const qint64 used = processorMs() - before;
        QVERIFY2(used < 300, qPrintable(QStringLiteral("%1 ms of processor time in 1500 ms").arg(used)));
    }
    const QString shown = awaitMessage();
    const qint64 shownAfterMs = clicked_.elapsed();
    // The window cannot be used while the message is up.
    QCOMPARE(shown, QStringLiteral("blocked ") + escaped(message));
    QVERIFY2(shownAfterMs >= atLeastMs, qPrintable(QString::number(shownAfterMs)));
    QCOMPARE(text(QStringLiteral("连接按钮")), connectCaption);
    QVERIFY2(lines() == expectedLines, qPrintable(describedLines(lines(), expectedLines)));

    ask(QStringLiteral("dismiss"));
    awaitButtons(kIdle);
    QCOMPARE(ask(QStringLiteral("message")), QStringLiteral("none"));
}

void Win32WindowTest::choosingAnAbsentPortWhileConnectedDropsTheLink()
{
    start();
    clickAndTrace(QStringLiteral("连接按钮"), kConnectedIdle);
    // The list refills as it opens; COM12 is listed, but nothing answers behind it.
    clicked_.start();
    QCOMPARE(ask(QStringLiteral("choose 串口号组合框 1")), QString());
    QCOMPARE(awaitMessage(), QStringLiteral("blocked ") + kReopenFailed);
    QVERIFY(clicked_.elapsed() >= 200); // the port was closed for the reopen pause first
    ask(QStringLiteral("dismiss"));
    awaitButtons(kIdle);
    QCOMPARE(ask(QStringLiteral("items 串口号组合框")).section(u' ', 0, 0), QStringLiteral("1"));
}

void Win32WindowTest::closingTheWindowDuringACommandEndsTheProgramAtOnce()
{
    start();
    clickAndTrace(QStringLiteral("连接按钮"), kConnectedIdle);
    device_->setFault({FaultKind::Silent, 0});
    device_->clearRecords();
    ask(QStringLiteral("click 读取按钮"));
    QTRY_COMPARE(lines(), QList<QByteArray> {kQueryLine}); // the read waits for its reply now
    // The wait ends at once, no message shows, nothing more goes to the device.
    QElapsedTimer closing;
    closing.start();
    windowUp_ = false;
    QCOMPARE(ask(QStringLiteral("close")), QStringLiteral("0"));
    QVERIFY2(closing.elapsed() < 1500, qPrintable(QString::number(closing.elapsed())));
    QTest::qWait(300);
    {
        const QList<QByteArray> expected {kQueryLine};
        QVERIFY2(lines() == expected, qPrintable(describedLines(lines(), expected)));
    }
}

void Win32WindowTest::tabWalksTheControlsAndTheDigitFilterDropsWhatIsNoNumber()
{
    start();
    // Frame by frame from the top; in the parameter frame the parameters'
    // order, then its buttons. The disabled version box and check box are passed over.
    const QStringList stops {"串口号组合框", "连接按钮", "COM1波特率组合框", "COM1校验位组合框", "COM2波特率组合框",
                             "COM2校验位组合框", "COM3波特率组合框", "COM3校验位组合框", "COM4波特率组合框",
                             "COM4校验位组合框", "超时时间编辑框", "轮询间隔编辑框", "读取按钮", "设置按钮",
                             "发送数据文本框", "发送按钮", "接收数据文本框", "串口号组合框"};
    // The window is activated shortly after it shows; the port box has the focus then.
    QTRY_COMPARE(ask(QStringLiteral("focus")), stops.front());
    for (qsizetype i = 1; i < stops.size(); ++i) {
        ask(QStringLiteral("key 9")); // VK_TAB
        QTRY_COMPARE(ask(QStringLiteral("focus")), stops[i]);
    }

    // Typed characters from space upwards other than '-' and digits are dropped; the range rule holds the rest.
    ask(QStringLiteral("chars 超时时间编辑框 1a2 b-3"));
    QTRY_COMPARE(text(QStringLiteral("超时时间编辑框")), QStringLiteral("12-3"));
    ask(QStringLiteral("chars 轮询间隔编辑框 -5"));
    QTRY_COMPARE(text(QStringLiteral("轮询间隔编辑框")), QStringLiteral("0"));
    // The send box has no filter.
    ask(QStringLiteral("chars 发送数据文本框 a-1 z"));
    QTRY_COMPARE(text(QStringLiteral("发送数据文本框")), QStringLiteral("a-1 z"));
}

int main(int argc, char **argv)
{
    // A terminal numbering of this test's own (as root): on a shared machine a
    // freed /dev/pts/N goes to the next program at once, and another's program
    // still pointed at that path (a Wine prefix's COM link, a port reopened
    // after its device went) would write into the simulator now behind it.
    terminals::usePrivateNumbering(); // before any thread starts
    QCoreApplication app(argc, argv);
    Win32WindowTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_win32_window.moc"
