// The simulator killed (kill -9) while the tool knows its port, and a stranger's
// program given the dead terminal's number: the tool must not reach the
// stranger's terminal, through the open of a connect, the reopen of a command
// or of a port choice, and the port list must not offer the link left behind.
// The device is the real simulator program; the stranger a real pseudo-terminal.
// As root the test numbers its terminals privately, so the stranger gets the
// dead number for certain.
#include "app/application.h"
#include "link/port_discovery.h"
#include "link/port_registry.h"
#include "support/bytes.h"
#include "support/fault_bench.h"
#include "support/system_texts.h"
#include "support/terminal_numbers.h"
#include "support/test_printing.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

using namespace quorvex;
using namespace quorvex::qt;
using namespace faults;

namespace {
bool g_privateNumbering = false;

// The simulator program behind its virtual port `name`.
class DeviceProgram {
public:
    explicit DeviceProgram(const QString &name)
        : link_(QFile::decodeName(QByteArray::fromStdString(virtualPortFolder())) + u'/' + name)
    {
        program_.start(QStringLiteral(QUORVEX_DEVSIM_PATH), {"--quiet", "--demo", "--name", name});
    }
    ~DeviceProgram()
    {
        program_.kill();
        program_.waitForFinished(5000);
        QFile::remove(link_);
    }
    // Started and offering its terminal.
    bool ready()
    {
        return program_.waitForStarted(5000)
            && waitFor([this] { return QFileInfo(link_).isSymLink() && QFileInfo::exists(link_); }, 5000);
    }
    std::string terminalPath() const { return QFileInfo(link_).symLinkTarget().toStdString(); }
    // As kill -9: the device end closes, the link stays.
    bool killHard()
    {
        program_.kill();
        return program_.waitForFinished(5000);
    }
    QString linkPath() const { return link_; }

private:
    QString link_;
    QProcess program_;
};

int listedVirtualPorts(MainWindow &w) { return w.portBox()->count() - int(systemPorts().size()); }
} // namespace

class TestFaultReusedTerminal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void shouldSendNothingToATerminalThatTookADeadDevicesNumber_data();
    void shouldSendNothingToATerminalThatTookADeadDevicesNumber();
    void shouldNotListALinkLeftByADeadDevice_data();
    void shouldNotListALinkLeftByADeadDevice();
};

void TestFaultReusedTerminal::initTestCase()
{
    qInfo("terminal numbering: %s", g_privateNumbering ? "private (root)" : "the machine's");
}

void TestFaultReusedTerminal::shouldSendNothingToATerminalThatTookADeadDevicesNumber_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("expectedMessages");
    using namespace system_texts::shown;
    // Each open that meets the stranger fails as for a pulled adapter, with that open's own message.
    QTest::newRow("connect (its first open)") << "connect" << QStringList{openFailed};
    QTest::newRow("read (its reopen)") << "read" << QStringList{portReopenFailed, readFailed};
    QTest::newRow("set (its reopen)") << "set" << QStringList{portReopenFailed, readFailed};
    QTest::newRow("send (its reopen)") << "send" << QStringList{portReopenFailed};
    QTest::newRow("the same port chosen again while connected") << "choose" << QStringList{portReopenFailed};
}

void TestFaultReusedTerminal::shouldSendNothingToATerminalThatTookADeadDevicesNumber()
{
    QFETCH(QString, command);
    QFETCH(QStringList, expectedMessages);

    DeviceProgram device(QStringLiteral("killed-device"));
    QVERIFY(device.ready());
    const std::string terminal = device.terminalPath();
    MessageBoxCatcher messages;
    Application app;
    MainWindow &w = app.window();
    w.show();
    QCOMPARE(listedVirtualPorts(w), 1);
    QCOMPARE(app.session().port().devicePath(), terminal);
    if (command != "connect") {
        w.connectButton()->click();
        QCOMPARE(app.session().link().connected, 1);
    }

    QVERIFY(device.killHard());
    // The tool lets go of a vanished device at once, and the number is free.
    QVERIFY(waitFor([&] { return !app.session().port().isOpen(); }));
    const std::unique_ptr<terminals::Stranger> stranger = terminals::takeNumberOf(terminal);
    if (!stranger->tookNumber())
        QSKIP("another program took the dead terminal's number first (no private numbering without root)");
    if (g_privateNumbering)
        QVERIFY(stranger->passedOver.empty()); // the freed number is the next one handed out

    w.sendBox()->writeText(QStringLiteral("+++@@@AAA=Ver"));
    if (command == "choose") {
        w.portBox()->setCurrentIndex(0);
        emit w.portBox()->activated(0);
        QVERIFY(waitFor([&] { return app.session().link().connected == 0; }));
    } else {
        QPushButton *button = command == "connect" ? w.connectButton()
            : command == "read"                    ? w.readButton()
            : command == "set"                     ? w.setButton()
                                                   : w.sendButton();
        button->click();
    }

    QCOMPARE(messages.texts(), expectedMessages);
    QCOMPARE(app.session().link().connected, 0);
    QVERIFY(!app.session().port().isOpen());
    QCOMPARE(app.session().port().lastOpenError(), PortOpenError::NotFound);
    QTest::qWait(50);
    QCOMPARE(stranger->received(), std::string());
}

void TestFaultReusedTerminal::shouldNotListALinkLeftByADeadDevice_data()
{
    QTest::addColumn<bool>("numberTaken");
    QTest::newRow("its terminal's number still free") << false;
    QTest::newRow("its terminal's number taken by a stranger") << true;
}

void TestFaultReusedTerminal::shouldNotListALinkLeftByADeadDevice()
{
    QFETCH(bool, numberTaken);
    DeviceProgram dead(QStringLiteral("a-dead-device"));
    DeviceProgram live(QStringLiteral("b-live-device"));
    QVERIFY(dead.ready() && live.ready());
    const std::string terminal = dead.terminalPath();
    Application app;
    MainWindow &w = app.window();
    w.show();
    QCOMPARE(listedVirtualPorts(w), 2);

    QVERIFY(dead.killHard());
    QVERIFY(QFileInfo(dead.linkPath()).isSymLink()); // left behind
    std::unique_ptr<terminals::Stranger> stranger;
    if (numberTaken) {
        QTest::qWait(20); // a node made in the link's own clock tick could not be told apart by its time
        stranger = terminals::takeNumberOf(terminal);
        if (!stranger->tookNumber())
            QSKIP("another program took the dead terminal's number first (no private numbering without root)");
        QVERIFY(QFileInfo::exists(dead.linkPath())); // the link resolves again, to the stranger
    }

    w.portBox()->showPopup(); // the list refills as it drops down
    w.portBox()->hidePopup();
    QCOMPARE(listedVirtualPorts(w), 1);
    QCOMPARE(qtext(PortRegistry::descriptionFor(w.portBox()->itemValue(0))), QStringLiteral("b-live-device"));
    QCOMPARE(PortRegistry::devicePathFor(w.portBox()->itemValue(0)), live.terminalPath());
    if (stranger)
        QCOMPARE(stranger->received(), std::string());
}

int main(int argc, char **argv)
{
    g_privateNumbering = terminals::usePrivateNumbering(); // before any thread starts
    QApplication app(argc, argv);
    TestFaultReusedTerminal test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fault_reused_terminal.moc"
