// The operator commands without a window: the real procedures, through the
// real parameter form, exchange surface and command window (window_views.h),
// over a window's controls held in memory, with the real device link and serial
// port service against the simulated device on a real pseudo-terminal. The
// session is the application's own (window_session.h), without its window; the
// Qt and Win32 window tests cover each window's own looks.
#include "commands/window_layout.h"
#include "commands/window_session.h"
#include "devsim/device_server.h"
#include "link/port_discovery.h"
#include "link/port_registry.h"
#include "link/session_events.h"
#include "protocol/parameter_rules.h"
#include "support/bytes.h"
#include "support/device_lines.h"
#include "support/session_wait.h"
#include "support/system_texts.h"

#include <QTest>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace quorvex;
using devsim::FaultKind;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// --- The simulator, in one place -------------------------------------------

devsim::DeviceOptions deviceWith(FaultKind kind, int ms = 0, bool demo = true)
{
    devsim::DeviceOptions options;
    options.demo = demo;
    options.fault = {kind, ms};
    return options;
}

std::unique_ptr<devsim::DeviceServer> startDevice(const devsim::DeviceOptions &options)
{
    auto device = std::make_unique<devsim::DeviceServer>(devsim::ServerOptions{options, false});
    return device->start() ? std::move(device) : nullptr;
}

// The device's lines and parameters beside this test's reference texts (QtTest
// columns of QByteArray): taken over here, in one place.
QList<QByteArray> linesOf(const devsim::DeviceServer &device)
{
    QList<QByteArray> out;
    for (const devsim::ReceivedLine &l : device.receivedLines())
        out << QByteArray::fromStdString(l.line);
    return out;
}

std::vector<Clock::time_point> lineTimesOf(const devsim::DeviceServer &device)
{
    std::vector<Clock::time_point> out;
    for (const devsim::ReceivedLine &l : device.receivedLines())
        out.push_back(l.at);
    return out;
}

QList<QByteArray> parametersOf(const devsim::DeviceServer &device)
{
    QList<QByteArray> out;
    for (const std::string &p : device.parameters())
        out << QByteArray::fromStdString(p);
    return out;
}

bool setParametersOf(devsim::DeviceServer &device, const QList<QByteArray> &values)
{
    devsim::Parameters p;
    for (int i = 0; i < devsim::kParameterCount; ++i)
        p[size_t(i)] = values.value(i).toStdString();
    return device.setParameters(p);
}

// --- The window's controls in memory ---------------------------------------

// Made from the layout table, as both windows make theirs: edit boxes keep the
// bytes written, buttons their caption and enabled state, lists their items and
// selection. The operator's side (typing, choosing an item) uses the same calls.
// Closing is exists() turning false and nothing more: the waits run on and the
// framing keeps publishing, so only the commands' own checks keep a closed
// window untouched. Every write and message after the close is counted.
class MemoryControls : public WindowControls {
public:
    struct Item {
        std::string text;
        int value;
        std::string tip;
    };
    struct List {
        std::vector<Item> items;
        int selected = -1;
    };
    struct Button {
        std::string caption;
        bool enabled = true;
    };

    MemoryControls()
    {
        const auto gbk = [](const char *utf8) { return stdbytes(gbkOf(QString::fromUtf8(utf8))); };
        for (const ControlLayout &c : kWindowLayout) {
            if (c.kind == ControlKind::EditBox)
                boxes_[c.name] = gbk(c.text);
            else if (c.kind == ControlKind::PushButton)
                buttons_[c.name] = {gbk(c.text), (c.traits & kDisabled) == 0};
            else if (c.kind == ControlKind::DropDown) {
                List &list = lists_[c.name];
                const std::span<const ListItem> items = (c.traits & kWithBaudItems)     ? kBaudItems
                                                        : (c.traits & kWithParityItems) ? kParityItems
                                                                                        : kLaidOutPortItems;
                for (const ListItem &item : items)
                    list.items.push_back({gbk(item.text), item.value, {}});
                if (c.traits & kWithPortItems)
                    list.selected = kLaidOutPortSelection;
            }
        }
    }

    bool exists() const override { return open_; }

    std::string text(const char *editBox) const override
    {
        used(editBox);
        const auto box = boxes_.find(editBox);
        return box == boxes_.end() ? std::string() : box->second;
    }
    void writeText(const char *editBox, const std::string &bytes) override
    {
        used(editBox);
        const auto box = boxes_.find(editBox);
        if (box == boxes_.end())
            return;
        wrote();
        box->second = bytes;
        if (onTextChanged)
            onTextChanged(editBox);
    }
    void setCaption(const char *button, const std::string &caption) override
    {
        used(button);
        if (Button *b = find(buttons_, button)) {
            wrote();
            b->caption = caption;
        }
    }
    void setEnabled(const char *button, bool enabled) override
    {
        used(button);
        if (Button *b = find(buttons_, button)) {
            wrote();
            b->enabled = enabled;
        }
    }
    void clearItems(const char *list) override
    {
        used(list);
        if (List *l = find(lists_, list)) {
            wrote();
            *l = {};
        }
    }
    void addItem(const char *list, const std::string &text, int value, const std::string &tip) override
    {
        used(list);
        if (List *l = find(lists_, list)) {
            wrote();
            l->items.push_back({text, value, tip});
        }
    }
    void selectItem(const char *list, int index) override
    {
        used(list);
        if (List *l = find(lists_, list)) {
            wrote();
            l->selected = index < 0 ? -1 : std::min(index, int(l->items.size()) - 1);
        }
    }
    int selectedIndex(const char *list) const override
    {
        used(list);
        const auto l = lists_.find(list);
        return l == lists_.end() ? -1 : l->second.selected;
    }
    int itemValue(const char *list, int index) const override
    {
        used(list);
        const auto l = lists_.find(list);
        if (l == lists_.end() || index < 0 || index >= int(l->second.items.size()))
            return -1;
        return l->second.items[size_t(index)].value;
    }
    std::string selectedItemText(const char *list) const override
    {
        const int index = selectedIndex(list);
        return index < 0 ? std::string() : lists_.at(list).items[size_t(index)].text;
    }
    void setTip(const char *control, const std::string &tip) override
    {
        used(control);
        wrote();
        tips_[control] = tip;
    }
    void showMessage(const std::string &text) override
    {
        wrote();
        messages.push_back(qbytes(text));
        messageShownAt.push_back(Clock::now());
        if (onMessage)
            onMessage(text);
    }

    // The operator closes the window.
    void close() { open_ = false; }

    const Button &button(const char *name) const { return buttons_.at(name); }
    const List &list(const char *name) const { return lists_.at(name); }
    std::string tip(const char *name) const { return tips_.count(name) ? tips_.at(name) : std::string(); }

    QList<QByteArray> messages;
    std::vector<Clock::time_point> messageShownAt;
    int touchedAfterClose = 0; // writes and messages once the window is closed

    // The box's change event, which the application routes to the range rule.
    std::function<void(const char *editBox)> onTextChanged;
    // Before every call that names a control, reads too: what a test sees in
    // the middle of a command.
    std::function<void(const char *name)> onUse;
    // While the message is up.
    std::function<void(const std::string &text)> onMessage;

private:
    template <typename T>
    static T *find(std::map<std::string, T> &map, const char *name)
    {
        const auto it = map.find(name);
        return it == map.end() ? nullptr : &it->second;
    }
    void used(const char *name) const
    {
        if (onUse)
            onUse(name);
    }
    void wrote()
    {
        if (!open_)
            ++touchedAfterClose;
    }

    bool open_ = true;
    std::map<std::string, std::string> boxes_;
    std::map<std::string, Button> buttons_;
    std::map<std::string, List> lists_;
    std::map<std::string, std::string> tips_;
};

// The application's session without its window: the controls in memory, the
// session over them, the two boxes' change events routed to it, then the
// window's created event. The present ports are the one device.
struct MemoryWindow {
    explicit MemoryWindow(const std::string &terminalPath)
        : portNumber(PortRegistry::numberFor(terminalPath))
    {
        const int number = portNumber;
        setPortSource([number, terminalPath] {
            return std::vector<PortEntry>{
                {"simulated (" + terminalPath + ") (COM" + std::to_string(number) + ")", number}};
        });
        controls.onTextChanged = [this](const char *box) {
            if (std::string(box) == control_name::timeoutBox)
                session.timeoutChanged();
            else if (std::string(box) == control_name::intervalBox)
                session.intervalChanged();
        };
        session.windowCreated();
    }
    ~MemoryWindow()
    {
        // Whatever a test posted runs while everything is still here.
        SessionEvents::ofThisThread().runPending();
        session.windowDestroying();
        setPortSource({});
    }

    // The four action buttons, connect, read, set, send.
    QList<QByteArray> captions() const
    {
        QList<QByteArray> out;
        for (const char *b : kButtons)
            out << qbytes(controls.button(b).caption);
        return out;
    }
    QList<bool> enabled() const
    {
        QList<bool> out;
        for (const char *b : kButtons)
            out << controls.button(b).enabled;
        return out;
    }
    QByteArray box(const char *name) const { return qbytes(controls.text(name)); }
    DeviceLink &device() { return session.device(); }

    static constexpr const char *kButtons[] = {control_name::connectButton, control_name::readButton,
                                               control_name::setButton, control_name::sendButton};

    const int portNumber;
    MemoryControls controls;
    WindowSession session {controls};
};

namespace ref = system_texts;
const QList<QByteArray> kIdle = {ref::connectIdle, ref::readIdle, ref::setIdle, ref::sendIdle};
const QList<QByteArray> kLinked = {ref::connectLinked, ref::readIdle, ref::setIdle, ref::sendIdle};
const QList<bool> kAllEnabled = {true, true, true, true};
const QList<bool> kNoneEnabled = {false, false, false, false};

// The ten parameter controls, as the operator reads them: the eight lists'
// selected item texts, then the two boxes' bytes.
QList<QByteArray> parameterControls(const MemoryWindow &w)
{
    QList<QByteArray> out;
    for (int field = 0; field < kParameterCount; ++field) {
        const char *name = control_name::ofParameterField(field);
        if (field < kTimeoutField) {
            const MemoryControls::List &list = w.controls.list(name);
            out << (list.selected < 0 ? QByteArray() : qbytes(list.items[size_t(list.selected)].text));
        } else {
            out << w.box(name);
        }
    }
    return out;
}

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A click on one of the four action buttons.
using Command = void (WindowSession::*)();
Command commandNamed(const QString &name)
{
    if (name == "connect")
        return &WindowSession::connectClicked;
    if (name == "read")
        return &WindowSession::readClicked;
    if (name == "set")
        return &WindowSession::setClicked;
    return &WindowSession::sendClicked;
}

} // namespace

class TestWindowViews : public QObject {
    Q_OBJECT
private slots:
    void shouldRunAWholeCycleInThePowerOnWindow();
    void shouldReportAFailureOnceAndDropTheLink_data();
    void shouldReportAFailureOnceAndDropTheLink();
    void shouldLeaveAClosedWindowUntouched_data();
    void shouldLeaveAClosedWindowUntouched();
};

void TestWindowViews::shouldRunAWholeCycleInThePowerOnWindow()
{
    // Just powered on, not in demo mode: the connect must come within the
    // device's settings window.
    const auto device = startDevice(deviceWith(FaultKind::None, 0, false));
    QVERIFY(device);
    const QList<QByteArray> first = {"115200", "odd", "1200", "even", "230400", "none", "4800", "odd", "2500", "40"};
    QVERIFY(setParametersOf(*device, first));
    MemoryWindow w(device->terminalPath());

    // The port box holds the one present port, selected, its tip naming the device.
    const MemoryControls::List &ports = w.controls.list(control_name::portBox);
    QCOMPARE(int(ports.items.size()), 1);
    QCOMPARE(ports.selected, 0);
    QCOMPARE(qbytes(ports.items[0].text), "COM" + QByteArray::number(w.portNumber));
    QVERIFY(qtext(w.controls.tip(control_name::portBox)).startsWith(qtext(device->terminalPath()) + "\n"));
    QCOMPARE(w.device().port().portNumber(), w.portNumber);
    QCOMPARE(w.captions(), kIdle);
    QCOMPARE(w.enabled(), kAllEnabled);

    // The buttons as the command leaves them in the middle of its work: each
    // time it writes or reads the send box (after a reopen pause, before the
    // line goes out).
    struct Seen {
        QList<QByteArray> captions;
        QList<bool> enabled;
    };
    std::vector<Seen> midway;
    w.controls.onUse = [&](const char *name) {
        if (std::string(name) == control_name::sendBox)
            midway.push_back({w.captions(), w.enabled()});
    };

    struct Step {
        const char *name;
        std::function<void()> beforehand; // what the operator and the device do first
        Command command;
        QList<QByteArray> lines;
        QList<QByteArray> busyCaptions;
        QList<QByteArray> captionsAfter;
    };
    const QList<QByteArray> second = {"9600", "even", "38400", "odd", "57600", "even", "1200", "none", "0", "10000"};
    const QByteArray setLine = "+++@@@AAA=9600,none,38400,odd,57600,even,115200,none,10000,250\r\n";
    const QByteArray freeText = "+++@@@AAA=Ver";
    const std::vector<Step> steps = {
        {"connect", {}, &WindowSession::connectClicked, {kEnterSettingsLine, kVersionLine, kQueryLine},
         {ref::connectBusy, ref::readIdle, ref::setIdle, ref::sendIdle}, kLinked},
        // The device's parameters change behind the tool's back; the read shows them.
        {"read", [&] { QVERIFY(setParametersOf(*device, second)); }, &WindowSession::readClicked, {kQueryLine},
         {ref::connectLinked, ref::readBusy, ref::setIdle, ref::sendIdle}, kLinked},
        // The operator changes four controls; a timeout beyond 10000 is held to it.
        {"set",
         [&] {
             w.controls.selectItem(control_name::ofParameterField(1), 0);
             w.controls.selectItem(control_name::ofParameterField(6), 7);
             w.controls.writeText(control_name::timeoutBox, "20000");
             w.controls.writeText(control_name::intervalBox, "250");
         },
         &WindowSession::setClicked, {setLine}, {ref::connectLinked, ref::readIdle, ref::setBusy, ref::sendIdle}, kLinked},
        {"send", [&] { w.controls.writeText(control_name::sendBox, stdbytes(freeText)); }, &WindowSession::sendClicked,
         {freeText + "\r\n"}, {ref::connectLinked, ref::readIdle, ref::setIdle, ref::sendBusy}, kLinked},
        // The disconnect has no busy caption of its own.
        {"disconnect", {}, &WindowSession::connectClicked, {kWorkingLine}, kLinked, kIdle},
    };

    for (const Step &step : steps) {
        const QByteArray name = step.name;
        if (step.beforehand)
            step.beforehand();
        QVERIFY2(!QTest::currentTestFailed(), name.constData());
        const qsizetype linesBefore = linesOf(*device).size();
        midway.clear();
        const Clock::time_point clickedAt = Clock::now();
        (w.session.*step.command)();

        // The free line's command waits for no reply: its line may still be on its way.
        QVERIFY2(waitOnSession([&] { return linesOf(*device).size() >= linesBefore + step.lines.size(); }),
                 name.constData());
        QCOMPARE(linesOf(*device).mid(linesBefore), step.lines);
        // Every line went out after a 200-ms reopen pause of its own.
        const std::vector<Clock::time_point> at = lineTimesOf(*device);
        for (qsizetype i = linesBefore; i < qsizetype(at.size()); ++i) {
            const double ms = msBetween(i == linesBefore ? clickedAt : at[size_t(i - 1)], at[size_t(i)]);
            QVERIFY2(ms >= 200, qPrintable(QStringLiteral("%1, line %2: %3 ms").arg(step.name).arg(i).arg(ms)));
        }
        QVERIFY2(!midway.empty(), name.constData());
        for (const Seen &seen : midway) {
            QCOMPARE(seen.captions, step.busyCaptions);
            QCOMPARE(seen.enabled, kNoneEnabled);
        }
        QCOMPARE(w.captions(), step.captionsAfter);
        QCOMPARE(w.enabled(), kAllEnabled);
        QVERIFY2(w.controls.messages.isEmpty(), name.constData());

        if (name == "connect") {
            QCOMPARE(w.box(control_name::versionBox), QByteArray(devsim::kVersionReply));
            // The line end of the reply stays in the interval box, as in the window.
            QCOMPARE(parameterControls(w), first.mid(0, 9) + QList<QByteArray>{first[9] + "\r\n"});
            QCOMPARE(w.device().state().connected, 1);
        } else if (name == "read") {
            QCOMPARE(parameterControls(w), second.mid(0, 9) + QList<QByteArray>{second[9] + "\r\n"});
            QCOMPARE(w.controls.list(control_name::ofParameterField(1)).selected, 2);
            QCOMPARE(w.controls.list(control_name::ofParameterField(6)).selected, 0);
            QCOMPARE(w.box(control_name::receiveBox), "+++@@@AAA=" + second.join(',') + "\r\n");
            QCOMPARE(w.box(control_name::sendBox), kQueryLine);
        } else if (name == "set") {
            QCOMPARE(w.box(control_name::timeoutBox), QByteArray("10000"));
            QCOMPARE(w.box(control_name::sendBox), setLine);
            QCOMPARE(w.box(control_name::receiveBox), QByteArray("+++@@@AAA=set ok\r\n"));
            QCOMPARE(parametersOf(*device), (QList<QByteArray>{"9600", "none", "38400", "odd", "57600", "even",
                                                               "115200", "none", "10000", "250"}));
        } else if (name == "send") {
            // The device's answer shows in the receive box whenever its frame completes.
            QVERIFY(waitOnSession([&] { return w.box(control_name::receiveBox) == devsim::kVersionReply; }));
            QCOMPARE(w.box(control_name::sendBox), freeText);
        } else {
            QCOMPARE(w.device().state().connected, 0);
            QVERIFY(!w.device().port().isOpen());
            QCOMPARE(device->mode(), devsim::DeviceMode::NormalWork);
        }
    }
}

void TestWindowViews::shouldReportAFailureOnceAndDropTheLink_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("replyAwaited");
    QTest::addColumn<QList<QByteArray>>("captionsWhileShown");

    // A connect drops the link before its message; a read or set after it.
    const QList<QByteArray> connectShown = kIdle;
    QTest::newRow("a silent device at connect") << int(FaultKind::Silent) << "connect" << ref::connectFailed
                                                << QByteArray(kEnterSettingsLine) << true << connectShown;
    QTest::newRow("a device that refuses settings mode") << int(FaultKind::Refuse) << "connect" << ref::connectFailed
                                                         << QByteArray(kEnterSettingsLine) << false << connectShown;
    QTest::newRow("a device that falls silent before a read")
        << int(FaultKind::Silent) << "read" << ref::readFailed << QByteArray(kQueryLine) << true
        << QList<QByteArray>{ref::connectLinked, ref::readBusy, ref::setIdle, ref::sendIdle};
    // The set reports a missing reply with the read's message.
    QTest::newRow("a device that falls silent before a set")
        << int(FaultKind::Silent) << "set" << ref::readFailed
        << QByteArray("+++@@@AAA=9600,none,9600,none,9600,none,9600,none,1000,100\r\n") << true
        << QList<QByteArray>{ref::connectLinked, ref::readIdle, ref::setBusy, ref::sendIdle};
}

void TestWindowViews::shouldReportAFailureOnceAndDropTheLink()
{
    QFETCH(int, fault);
    QFETCH(QString, command);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, line);
    QFETCH(bool, replyAwaited);
    QFETCH(QList<QByteArray>, captionsWhileShown);

    const bool atConnect = command == "connect";
    const auto device = startDevice(deviceWith(atConnect ? FaultKind(fault) : FaultKind::None));
    QVERIFY(device);
    MemoryWindow w(device->terminalPath());
    if (!atConnect) {
        w.session.connectClicked();
        QCOMPARE(w.device().state().connected, 1);
        device->clearRecords();
        device->setFault({FaultKind(fault), 0});
    }
    QList<QByteArray> shownWith;
    QList<bool> enabledWhileShown;
    w.controls.onMessage = [&](const std::string &) {
        shownWith = w.captions();
        enabledWhileShown = w.enabled();
    };
    (w.session.*commandNamed(command))();

    QCOMPARE(w.controls.messages, QList<QByteArray>{message});
    QCOMPARE(shownWith, captionsWhileShown);
    QCOMPARE(enabledWhileShown, kNoneEnabled);
    QCOMPARE(linesOf(*device), QList<QByteArray>{line});
    const double lineToMessageMs = msBetween(device->receivedLines().front().at, w.controls.messageShownAt.front());
    if (replyAwaited) {
        // 100 polls of 20 ms after the line went out.
        QVERIFY2(lineToMessageMs >= 1900, qPrintable(QString::number(lineToMessageMs)));
    } else {
        // The refusal is the reply: no reply wait runs out before the message.
        QCOMPARE(device->sentReplies().size(), size_t(1));
        QVERIFY(device->sentReplies().front().lastByteAt < w.controls.messageShownAt.front());
        QVERIFY2(lineToMessageMs < 1900, qPrintable(QString::number(lineToMessageMs)));
    }
    QCOMPARE(w.captions(), kIdle);
    QCOMPARE(w.enabled(), kAllEnabled);
    QCOMPARE(w.device().state().connected, 0);
    QCOMPARE(w.device().state().frameReady, 1);
    QVERIFY(!w.device().port().isOpen());
}

void TestWindowViews::shouldLeaveAClosedWindowUntouched_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("closedAt");
    QTest::addColumn<bool>("replyAfterClose");
    QTest::addColumn<int>("linesSent"); // by the command, before the close

    // "first wait": closed inside the command's first wait (a pause);
    // "line out": inside the first poll after a line went out;
    // "message": while the message is up.
    QTest::newRow("during the connect's first pause") << int(FaultKind::None) << "connect" << "first wait" << false << 0;
    QTest::newRow("during a set's reopen pause") << int(FaultKind::None) << "set" << "first wait" << false << 0;
    QTest::newRow("while a silent device is awaited") << int(FaultKind::Silent) << "connect" << "line out" << false << 1;
    QTest::newRow("while the read's reply is on its way") << int(FaultKind::Slow) << "read" << "line out" << true << 1;
    QTest::newRow("while the message is up") << int(FaultKind::Silent) << "connect" << "message" << false << 1;
}

void TestWindowViews::shouldLeaveAClosedWindowUntouched()
{
    QFETCH(int, fault);
    QFETCH(QString, command);
    QFETCH(QString, closedAt);
    QFETCH(bool, replyAfterClose);
    QFETCH(int, linesSent);

    const bool atConnect = command == "connect";
    const auto device = startDevice(deviceWith(atConnect ? FaultKind(fault) : FaultKind::None));
    QVERIFY(device);
    // Declared before the window: a close still queued when a check fails runs as the window goes.
    bool closed = false;
    size_t repliesAtClose = 0;
    Clock::time_point closedAtTime {};
    MemoryWindow w(device->terminalPath());
    if (!atConnect) {
        w.session.connectClicked();
        QCOMPARE(w.device().state().connected, 1);
        // A reply that comes 400 ms after its line, well inside the reply wait.
        device->setFault({FaultKind(fault), 400});
    }
    const QList<QByteArray> controlsBefore = parameterControls(w);
    const qsizetype linesBefore = linesOf(*device).size();
    const QByteArray versionBefore = w.box(control_name::versionBox);

    const auto close = [&] {
        if (closed)
            return;
        closed = true;
        w.controls.close();
        closedAtTime = Clock::now();
        repliesAtClose = device->sentReplies().size();
    };
    // Posted work runs inside the next wait of the command.
    if (closedAt == "first wait")
        SessionEvents::ofThisThread().post(close);
    else if (closedAt == "line out")
        w.controls.onUse = [&](const char *name) {
            if (std::string(name) == control_name::sendBox && !closed)
                SessionEvents::ofThisThread().post(close);
        };
    else
        w.controls.onMessage = [&](const std::string &) { close(); };

    (w.session.*commandNamed(command))();
    const Clock::time_point returnedAt = Clock::now();
    QVERIFY(!w.controls.exists());
    QVERIFY(closed);
    // The command ended at its next step, well before a reply wait could run out.
    QVERIFY2(msBetween(closedAtTime, returnedAt) < 1500, qPrintable(QString::number(msBetween(closedAtTime, returnedAt))));

    // Long enough for a late reply to come and its frame to be published.
    if (replyAfterClose)
        QVERIFY(waitOnSession([&] { return device->sentReplies().size() > repliesAtClose; }));
    pumpWait(300);
    if (replyAfterClose) {
        QCOMPARE(w.device().state().frameReady, 1); // the frame did reach the surface
        QCOMPARE(w.box(control_name::receiveBox), QByteArray());
    }
    QCOMPARE(w.controls.touchedAfterClose, 0);
    QCOMPARE(int(w.controls.messages.size()), closedAt == "message" ? 1 : 0);
    QCOMPARE(int(linesOf(*device).size() - linesBefore), linesSent);
    QCOMPARE(parameterControls(w), controlsBefore);
    QCOMPARE(w.box(control_name::versionBox), versionBefore);
}

QTEST_GUILESS_MAIN(TestWindowViews)
#include "tst_window_views.moc"
