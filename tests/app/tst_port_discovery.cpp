// The port box as discovery fills it: port numbers read out of friendly names,
// and the virtual ports (links to real pseudo-terminals) that programs on this
// machine offer, found by the real discovery.
#include "app/application.h"
#include "devsim/pty.h"
#include "link/port_discovery.h"
#include "link/port_registry.h"
#include "link/serial_port.h"
#include "support/bytes.h"
#include "support/list_items.h"
#include "support/test_printing.h"
#include "support/wait_for.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvex;
using namespace quorvex::qt;

namespace {

constexpr int kDeadlineMs = 5000;

// The platform's list of present ports, as the friendly names it reports.
void presentPorts(const QList<QByteArray> &friendlyNames)
{
    setPortSource([friendlyNames] {
        std::vector<PortEntry> entries;
        for (const QByteArray &name : friendlyNames)
            entries.push_back({name.toStdString(), portNumberFromFriendlyName(name.toStdString())});
        return entries;
    });
}

bool placeLink(const QString &target, const QString &linkPath)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(linkPath).constData()) == 0;
}

// A pseudo-terminal's path where the window's texts and Qt's files want it.
QString pathOf(const devsim::Pty &pty) { return QString::fromStdString(pty.terminalPath()); }

// Opens the port box's list as the operator does (which refills it) and closes it
// again without a choice.
bool openAndCloseList(DropDownList *box)
{
    box->showPopup();
    // An empty list does not drop down, but it has been refilled all the same.
    const bool shown = box->count() == 0
        || waitFor([box] { return box->view()->isVisible(); }, kDeadlineMs);
    box->hidePopup();
    return shown;
}

// Chooses item `index` as the operator does: the selection changes, then the
// posted item-selected event runs its handler. True once that handler has ended.
bool choose(DropDownList *box, int index)
{
    int handled = 0;
    // Connected after the application's own handler, so it runs once that one has returned.
    const auto c = QObject::connect(box, &DropDownList::itemSelected, box, [&handled] { ++handled; });
    box->setCurrentIndex(index);
    emit box->activated(index);
    const bool done = waitFor([&handled] { return handled > 0; }, kDeadlineMs);
    QObject::disconnect(c);
    return done;
}

} // namespace

class TestPortDiscovery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void shouldFillThePortBoxFromTheFriendlyNames_data();
    void shouldFillThePortBoxFromTheFriendlyNames();

    void shouldListOnlyLinksToTerminals_data();
    void shouldListOnlyLinksToTerminals();
    void shouldListEachOwnTerminalOnceUnderItsName_data();
    void shouldListEachOwnTerminalOnceUnderItsName();
    void shouldListVirtualPortsFirstInNameOrderWithTheirPaths();
    void shouldFollowTheFolderAtEachRefillWithStableNumbers();

private:
    QString folder_;
    int platformPorts_ = 0;
    std::unique_ptr<Application> app_;
};

void TestPortDiscovery::initTestCase()
{
    folder_ = QFile::decodeName(QByteArray::fromStdString(virtualPortFolder()));
    QVERIFY(!folder_.isEmpty());
    QVERIFY(QDir().mkpath(folder_));
    // CTest gives every test a runtime folder of its own; a simulator the developer
    // runs meanwhile would otherwise add ports of its own to every list here.
    QVERIFY2(QDir(folder_).isEmpty(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             qPrintable("run through ctest: " + folder_ + " is not empty"));
    platformPorts_ = int(systemPorts().size());
}

void TestPortDiscovery::cleanup()
{
    app_.reset();
    setPortSource({});
    // By the entries' bytes: QDir would not see a name that is not valid UTF-8.
    const QByteArray folder = QFile::encodeName(folder_);
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir))
            names << QByteArray(entry->d_name);
        ::closedir(dir);
    }
    for (const QByteArray &name : names) {
        if (name == "." || name == "..")
            continue;
        const QByteArray path = folder + '/' + name;
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            QDir(QFile::decodeName(path)).removeRecursively();
        else
            ::unlink(path.constData());
    }
}

void TestPortDiscovery::shouldFillThePortBoxFromTheFriendlyNames_data()
{
    QTest::addColumn<QList<QByteArray>>("friendlyNames");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("portNumber");

    QTest::newRow("COM3 then COM12 in enumeration order")
        << QList<QByteArray>{"USB Serial Port (COM3)", "USB Serial Port (COM12)"} << QStringList{"COM3", "COM12"}
        << QList<int>{3, 12} << 3;
    QTest::newRow("COM10 enumerated before COM2 is listed first")
        << QList<QByteArray>{"USB-SERIAL CH340 (COM10)", gbkOf(QStringLiteral("通信端口 (COM2)"))}
        << QStringList{"COM10", "COM2"} << QList<int>{10, 2} << 10;
    QTest::newRow("two devices with the same number give two equal items")
        << QList<QByteArray>{"USB Serial Port (COM4)", "Bluetooth link (COM4)"} << QStringList{"COM4", "COM4"}
        << QList<int>{4, 4} << 4;
    QTest::newRow("a name without designation gives COM0, stored as port 1")
        << QList<QByteArray>{"Standard serial port"} << QStringList{"COM0"} << QList<int>{0} << 1;
    QTest::newRow("a blank name gives COM0") << QList<QByteArray>{""} << QStringList{"COM0"} << QList<int>{0} << 1;
    QTest::newRow("COM without a closing bracket after it gives COM0")
        << QList<QByteArray>{"Modem on COM7"} << QStringList{"COM0"} << QList<int>{0} << 1;
    QTest::newRow("COM first inside another word gives COM0")
        << QList<QByteArray>{"USB COMPOSITE (COM5)"} << QStringList{"COM0"} << QList<int>{0} << 1;
    QTest::newRow("COM first inside another word with digits after it gives those digits")
        << QList<QByteArray>{"USB COM12X adapter (COM5)"} << QStringList{"COM12"} << QList<int>{12} << 12;
    QTest::newRow("a bracket before the designation is passed over")
        << QList<QByteArray>{"Adapter (rev 2) (COM8)"} << QStringList{"COM8"} << QList<int>{8} << 8;
    QTest::newRow("the first designation counts")
        << QList<QByteArray>{"Bridge (COM3->COM4)"} << QStringList{"COM3"} << QList<int>{3} << 3;
    QTest::newRow("a negative number keeps its sign, stored as port 1")
        << QList<QByteArray>{"Odd driver (COM-7)"} << QStringList{"COM-7"} << QList<int>{-7} << 1;
    QTest::newRow("full-width digits are read as digits")
        << QList<QByteArray>{gbkOf(QStringLiteral("串口 (COM１２)"))} << QStringList{"COM12"} << QList<int>{12} << 12;
    // 0x81 0x43 is one double-byte character whose trail byte is 'C'.
    QTest::newRow("COM starting at a trail byte is no marker")
        << QList<QByteArray>{QByteArray("\x81\x43OM1) (COM6)")} << QStringList{"COM6"} << QList<int>{6} << 6;
    QTest::newRow("no port present: empty, nothing selected, port 1")
        << QList<QByteArray>{} << QStringList{} << QList<int>{} << 1;
}

void TestPortDiscovery::shouldFillThePortBoxFromTheFriendlyNames()
{
    QFETCH(QList<QByteArray>, friendlyNames);
    QFETCH(QStringList, items);
    QFETCH(QList<int>, values);
    QFETCH(int, portNumber);

    presentPorts(friendlyNames);
    app_ = std::make_unique<Application>();
    DropDownList *box = app_->window().findChild<DropDownList *>(QStringLiteral("串口号组合框"));
    QVERIFY(box);
    QCOMPARE(itemTexts(box), items);
    QCOMPARE(itemValues(box), values);
    QCOMPARE(box->selectedIndex(), items.isEmpty() ? -1 : 0);
    QCOMPARE(box->currentText(), items.isEmpty() ? QString() : items.first());
    QCOMPARE(app_->session().port().portNumber(), portNumber);
    QVERIFY(!app_->session().port().isOpen());

    // A refill gives the same list again.
    app_->window().show();
    QVERIFY(openAndCloseList(box));
    QCOMPARE(itemTexts(box), items);
    QCOMPARE(itemValues(box), values);
}

void TestPortDiscovery::shouldListOnlyLinksToTerminals_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("listed");
    QTest::newRow("a link to a terminal") << "terminal" << true;
    QTest::newRow("a link to a link to a terminal") << "chain" << true;
    QTest::newRow("a link to a terminal that another program holds") << "held" << true;
    QTest::newRow("a dangling link") << "dangling" << false;
    QTest::newRow("a link to a regular file") << "regular file" << false;
    QTest::newRow("a link to a device that is no terminal") << "null device" << false;
    QTest::newRow("a link to a folder") << "folder" << false;
    QTest::newRow("a plain file that is no link") << "plain file" << false;
}

void TestPortDiscovery::shouldListOnlyLinksToTerminals()
{
    QFETCH(QString, entry);
    QFETCH(bool, listed);

    devsim::Pty pty;
    QVERIFY(pty.isValid());
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString link = folder_ + QStringLiteral("/offered port");
    SerialPort holder;

    if (entry == "terminal") {
        QVERIFY(placeLink(pathOf(pty), link));
    } else if (entry == "chain") {
        const QString hop = scratch.filePath(QStringLiteral("hop"));
        QVERIFY(placeLink(pathOf(pty), hop));
        QVERIFY(placeLink(hop, link));
    } else if (entry == "held") {
        QVERIFY(placeLink(pathOf(pty), link));
        const std::optional<PortIdentity> identity = terminalIdentity(pty.terminalPath());
        QVERIFY(identity);
        QCOMPARE(holder.open(*identity, LineSettings {}, {}, {}), PortOpenError::None);
    } else if (entry == "dangling") {
        // Not a freed terminal's path: another program may have that by now
        // (the live-port test covers a link whose terminal number was taken).
        QVERIFY(placeLink(scratch.filePath(QStringLiteral("gone")), link));
    } else if (entry == "regular file") {
        QFile file(scratch.filePath(QStringLiteral("notes.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a port\n");
        file.close();
        QVERIFY(placeLink(file.fileName(), link));
    } else if (entry == "null device") {
        QVERIFY(placeLink(QStringLiteral("/dev/null"), link));
    } else if (entry == "folder") {
        QVERIFY(placeLink(scratch.path(), link));
    } else if (entry == "plain file") {
        QFile file(link);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pty.terminalPath().c_str());
    }

    app_ = std::make_unique<Application>();
    DropDownList *box = app_->window().portBox();
    QCOMPARE(box->count(), platformPorts_ + (listed ? 1 : 0));
    if (listed) {
        const int number = box->itemValue(0);
        QCOMPARE(box->itemText(0), QStringLiteral("COM%1").arg(number));
        // Opened by the resolved terminal path, so the exclusive lock is the device's own.
        QCOMPARE(PortRegistry::devicePathFor(number), pty.terminalPath());
        QCOMPARE(qtext(PortRegistry::descriptionFor(number)), QStringLiteral("offered port"));
        QCOMPARE(app_->session().port().portNumber(), number);
        QCOMPARE(app_->session().port().devicePath(), pty.terminalPath());
    } else if (platformPorts_ == 0) {
        QCOMPARE(box->selectedIndex(), -1);
        QCOMPARE(app_->session().port().portNumber(), 1);
    }
}

void TestPortDiscovery::shouldListEachOwnTerminalOnceUnderItsName_data()
{
    QTest::addColumn<QList<QByteArray>>("linkNames"); // all placed to one terminal, in this order
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QStringList>("descriptions");

    const QByteArray gbkName = gbkOf(QStringLiteral("串口调试"));
    QVERIFY(QString::fromUtf8(gbkName).contains(QChar::ReplacementCharacter)); // no UTF-8 reading
    QTest::newRow("a GBK name shows as GBK Chinese")
        << QList<QByteArray>{gbkName} << "folder owner" << QStringList{QStringLiteral("串口调试")};
    QTest::newRow("a UTF-8 name") << QList<QByteArray>{"端口 one"} << "folder owner" << QStringList{"端口 one"};
    QTest::newRow("a name readable in no encoding is still listed")
        << QList<QByteArray>{"port \xff\xfe"} << "folder owner" << QStringList{QStringLiteral("port \uFFFD\uFFFD")};
    QTest::newRow("two links to one terminal: once, under the first name")
        << QList<QByteArray>{"b second", "a first"} << "folder owner" << QStringList{"a first"};
    QList<QByteArray> many;
    for (int i = 999; i >= 0; --i)
        many << "link " + QByteArray::number(i).rightJustified(4, '0');
    QTest::newRow("a thousand links to one terminal: once")
        << many << "folder owner" << QStringList{"link 0000"};
    QTest::newRow("a terminal of another user") << QList<QByteArray>{"theirs"} << "other user" << QStringList{};
    QTest::newRow("root's terminal in another user's folder")
        << QList<QByteArray>{"root's"} << "other folder owner" << QStringList{};
}

void TestPortDiscovery::shouldListEachOwnTerminalOnceUnderItsName()
{
    QFETCH(QList<QByteArray>, linkNames);
    QFETCH(QString, owner);
    QFETCH(QStringList, descriptions);

    constexpr uid_t kNobody = 65534;
    const QByteArray folder = QFile::encodeName(folder_);
    devsim::Pty pty;
    QVERIFY(pty.isValid());
    const std::string terminal = pty.terminalPath();
    struct stat folderInfo {};
    QCOMPARE(::stat(folder.constData(), &folderInfo), 0);
    if (owner != "folder owner" && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    // Owners are set before the links are placed: a change of the terminal's node after its link counts as a new terminal.
    if (owner == "other user")
        QCOMPARE(::chown(terminal.c_str(), kNobody, uid_t(-1)), 0);
    if (owner == "other folder owner") {
        QCOMPARE(::chown(terminal.c_str(), folderInfo.st_uid, uid_t(-1)), 0);
        QCOMPARE(::chown(folder.constData(), kNobody, uid_t(-1)), 0);
    }
    const auto restoreFolder = qScopeGuard([&] { ::chown(folder.constData(), folderInfo.st_uid, uid_t(-1)); });
    for (const QByteArray &name : linkNames)
        QCOMPARE(::symlink(terminal.c_str(), (folder + '/' + name).constData()), 0);

    app_ = std::make_unique<Application>();
    DropDownList *box = app_->window().portBox();
    QCOMPARE(box->count(), int(descriptions.size()) + platformPorts_);
    for (int i = 0; i < descriptions.size(); ++i) {
        QCOMPARE(qtext(PortRegistry::descriptionFor(box->itemValue(i))), descriptions[i]);
        QCOMPARE(PortRegistry::devicePathFor(box->itemValue(i)), pty.terminalPath());
    }
}

void TestPortDiscovery::shouldListVirtualPortsFirstInNameOrderWithTheirPaths()
{
    devsim::Pty first, second, third;
    QVERIFY(first.isValid() && second.isValid() && third.isValid());
    // Placed out of order; the names themselves hold a designation and Chinese text.
    QVERIFY(placeLink(pathOf(third), folder_ + QStringLiteral("/c 串口")));
    QVERIFY(placeLink(pathOf(second), folder_ + QStringLiteral("/b adapter (COM77)")));
    QVERIFY(placeLink(pathOf(first), folder_ + QStringLiteral("/a-first")));

    app_ = std::make_unique<Application>();
    app_->window().show();
    DropDownList *box = app_->window().portBox();
    QCOMPARE(box->count(), 3 + platformPorts_);

    const QStringList names = {QStringLiteral("a-first"), QStringLiteral("b adapter (COM77)"), QStringLiteral("c 串口")};
    const QStringList paths = {pathOf(first), pathOf(second), pathOf(third)};
    QList<int> numbers;
    for (int i = 0; i < 3; ++i) {
        const int number = box->itemValue(i);
        numbers << number;
        QCOMPARE(box->itemText(i), QStringLiteral("COM%1").arg(number));
        QCOMPARE(qtext(PortRegistry::devicePathFor(number)), paths[i]);
        QCOMPARE(qtext(PortRegistry::descriptionFor(number)), names[i]);
    }
    // The number is the one the system gave the path, never one written in a link's name.
    QVERIFY(numbers[1] != 77);
    QCOMPARE(QSet<int>(numbers.begin(), numbers.end()).size(), 3);

    QCOMPARE(box->selectedIndex(), 0);
    QCOMPARE(app_->session().port().portNumber(), numbers[0]);
    QVERIFY(box->toolTip().contains(paths[0]));
    QCOMPARE(box->toolTip(), paths[0] + QStringLiteral("\n") + names[0]);

    QVERIFY(choose(box, 2));
    QCOMPARE(app_->session().port().portNumber(), numbers[2]);
    QCOMPARE(box->toolTip(), paths[2] + QStringLiteral("\n") + names[2]);
}

void TestPortDiscovery::shouldFollowTheFolderAtEachRefillWithStableNumbers()
{
    devsim::Pty a, b, c;
    QVERIFY(a.isValid() && b.isValid() && c.isValid());
    QVERIFY(placeLink(pathOf(a), folder_ + QStringLiteral("/a")));
    QVERIFY(placeLink(pathOf(b), folder_ + QStringLiteral("/b")));

    app_ = std::make_unique<Application>();
    app_->window().show();
    DropDownList *box = app_->window().portBox();
    QCOMPARE(box->count(), 2 + platformPorts_);
    const int na = box->itemValue(0);
    const int nb = box->itemValue(1);
    QCOMPARE(app_->session().port().portNumber(), na);

    // A removed link is gone at the next refill; the serial port keeps its number.
    QVERIFY(QFile::remove(folder_ + QStringLiteral("/a")));
    QVERIFY(openAndCloseList(box));
    QCOMPARE(box->count(), 1 + platformPorts_);
    QCOMPARE(box->itemValue(0), nb);
    QCOMPARE(box->selectedIndex(), 0);
    QCOMPARE(app_->session().port().portNumber(), na);

    // The same terminal under another name keeps its number; a new terminal gets a new one.
    QVERIFY(placeLink(pathOf(a), folder_ + QStringLiteral("/z again")));
    QVERIFY(placeLink(pathOf(c), folder_ + QStringLiteral("/c")));
    QVERIFY(openAndCloseList(box));
    QCOMPARE(box->count(), 3 + platformPorts_);
    QCOMPARE(box->itemValue(0), nb);
    const int nc = box->itemValue(1);
    QCOMPARE(box->itemValue(2), na);
    QVERIFY(nc != na && nc != nb);
    QCOMPARE(PortRegistry::devicePathFor(nc), c.terminalPath());
    QCOMPARE(qtext(PortRegistry::descriptionFor(na)), QStringLiteral("z again"));
    QCOMPARE(box->toolTip(), pathOf(b) + QStringLiteral("\nb"));

    // And for the rest of the process, also for a new window.
    app_.reset();
    app_ = std::make_unique<Application>();
    QCOMPARE(itemValues(app_->window().portBox()).mid(0, 3), (QList<int>{nb, nc, na}));
}

QTEST_MAIN(TestPortDiscovery)
#include "tst_port_discovery.moc"
