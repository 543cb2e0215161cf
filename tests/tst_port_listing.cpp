// The platform's port list on Linux, without a window: which links in the
// virtual-port folder are ports (pseudo-terminals only, decided without
// opening anything), which runtime folder is trusted, the system ports as
// sysfs describes them, and how the listed ports are numbered.
#include "devsim/pty.h"
#include "link/port_discovery.h"
#include "link/port_registry.h"
#include "text/gbk_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace quorvex;

namespace {

// Uses Qt's file name encoding, so these paths can go straight to system calls and be compared
// with the paths the listing returns.
std::string native(const QString &path) { return QFile::encodeName(path).toStdString(); }

// The target need not exist, but symlink fails if the link name is already taken; cleanup
// therefore empties the folder between rows.
bool placeLink(const std::string &target, const std::string &linkPath)
{
    return ::symlink(target.c_str(), linkPath.c_str()) == 0;
}

// Sees every open of one file, by anyone, from the moment it is made.
class OpenWatch {
public:
    // Non-blocking, so that asking about a file nobody opened returns at once instead of waiting
    // for an event.
    explicit OpenWatch(const std::string &path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) >= 0;
    }
    ~OpenWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // To be asked before opened() is relied on: without a watch, silence proves nothing.
    bool watching() const { return watching_; }
    // Reading takes the events off the queue, so a second call reports only what the first did not
    // fetch. With nothing queued the read fails and the answer is false.
    bool opened() const
    {
        char events[4096];
        return ::read(fd_, events, sizeof events) > 0;
    }

private:
    int fd_;
    bool watching_ = false;
};

// A runtime folder of the test's own, with the virtual-port folder in it.
struct RuntimeFolder {
    QTemporaryDir dir;
    std::string path() const { return native(dir.path()); }
    std::string ports() const { return path() + "/quorvex/ports"; }
    // The mode is set outright, because a runtime folder with any permission for group or others
    // yields no ports.
    bool make() { return dir.isValid() && QDir().mkpath(dir.path() + "/quorvex/ports") && ::chmod(path().c_str(), 0700) == 0; }
};

} // namespace

class TestPortListing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void shouldOfferOnlyLinksToPseudoTerminalsAndOpenNone_data();
    void shouldOfferOnlyLinksToPseudoTerminalsAndOpenNone();
    void shouldOfferNothingWithoutAPrivateRuntimeFolder_data();
    void shouldOfferNothingWithoutAPrivateRuntimeFolder();
    void shouldListTheSystemPortsThatSysfsShows();
    void shouldNumberEachDeviceOnceWithItsDesignationLast();

private:
    QByteArray runtimeBefore_;
    // One folder for all rows, made once in initTestCase; cleanup empties it after each of them.
    RuntimeFolder runtime_;
};

void TestPortListing::initTestCase()
{
    runtimeBefore_ = qgetenv("XDG_RUNTIME_DIR");
    QVERIFY(runtime_.make());
}

void TestPortListing::cleanup()
{
    // A row may have pointed the variable at a folder of its own, which is gone by now.
    qputenv("XDG_RUNTIME_DIR", runtime_.dir.path().toLocal8Bit());
    QDir ports(QString::fromStdString(runtime_.ports()));
    // QDir::System brings in links to devices and links whose target no longer exists, such as
    // those to a terminal that closed with its row. Removing an entry deletes the link, not what
    // it points to.
    for (const QString &name : ports.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        ports.remove(name);
}

void TestPortListing::shouldOfferOnlyLinksToPseudoTerminalsAndOpenNone_data()
{
    QTest::addColumn<QString>("target"); // a device node; "pty" a live pseudo-terminal
    QTest::addColumn<bool>("listed");
    QTest::newRow("a pseudo-terminal") << "pty" << true;
    QTest::newRow("the null device") << "/dev/null" << false;
    QTest::newRow("the full device") << "/dev/full" << false;
    QTest::newRow("the console") << "/dev/console" << false;
    QTest::newRow("the pseudo-terminal multiplexer") << "/dev/ptmx" << false;
    QTest::newRow("the controlling terminal") << "/dev/tty" << false;
    QTest::newRow("a virtual console") << "/dev/tty1" << false;
}

void TestPortListing::shouldOfferOnlyLinksToPseudoTerminalsAndOpenNone()
{
    QFETCH(QString, target);
    QFETCH(bool, listed);
    qputenv("XDG_RUNTIME_DIR", runtime_.dir.path().toLocal8Bit());
    devsim::Pty pty;
    QVERIFY(pty.isValid());
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());

    std::string node = native(pty.terminalPath());
    if (target != "pty") {
        struct stat real {};
        if (::stat(native(target).c_str(), &real) != 0)
            QSKIP("no such device here");
        // As root, a node of our own for the same device: its opens are ours to
        // see, where the machine's own node is opened by everyone all the time.
        const std::string copy = native(scratch.filePath("device"));
        // mknod needs privileges. Without them the link leads to the machine's own node, and the
        // row checks the listing but not the opens.
        node = ::mknod(copy.c_str(), S_IFCHR | 0600, real.st_rdev) == 0 ? copy : native(target);
    }
    // Also true for the pty row, where the node is the terminal's path and the target just the
    // word "pty".
    const bool ownNode = node != native(target);
    // Begins once the pseudo-terminal is set up, so the opens that made it are not counted.
    const OpenWatch watch(node);
    QVERIFY(!ownNode || watch.watching());
    QVERIFY(placeLink(node, runtime_.ports() + "/offered port"));

    const std::vector<PresentPort> ports = virtualPorts();
    QCOMPARE(int(ports.size()), listed ? 1 : 0);
    if (listed) {
        // A port is reported under the node its link leads to, and the link's file name becomes
        // the description.
        QCOMPARE(ports[0].devicePath, node);
        QCOMPARE(ports[0].description, std::string("offered port"));
    }
    if (ownNode)
        QVERIFY2(!watch.opened(), "the listing opened the device");
}

// Each row after the first breaks one condition: the folder must exist, be a folder, be named by
// an absolute path, belong to this user and grant nothing to group or others. 0701 shows that a
// single execute bit is too much.
void TestPortListing::shouldOfferNothingWithoutAPrivateRuntimeFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("this user's own folder with mode 0700") << "own" << true;
    QTest::newRow("mode 0755") << "0755" << false;
    QTest::newRow("mode 0770") << "0770" << false;
    QTest::newRow("mode 0701") << "0701" << false;
    QTest::newRow("another user's folder") << "other user" << false;
    QTest::newRow("a relative path") << "relative" << false;
    QTest::newRow("a file, not a folder") << "file" << false;
    QTest::newRow("a folder that is not there") << "missing" << false;
}

void TestPortListing::shouldOfferNothingWithoutAPrivateRuntimeFolder()
{
    QFETCH(QString, folder);
    QFETCH(bool, trusted);
    devsim::Pty pty;
    QVERIFY(pty.isValid());
    // A folder of this row's own, so changing its mode or owner leaves the shared one alone. It
    // holds a link to a live terminal, so an empty list can only come from the folder being
    // refused.
    RuntimeFolder runtime;
    QVERIFY(runtime.make());
    QVERIFY(placeLink(native(pty.terminalPath()), runtime.ports() + "/offered port"));

    std::string variable = runtime.path();
    if (folder == "0755" || folder == "0770" || folder == "0701") {
        // The row's text is read as octal: "0755" gives 493, the mode rwxr-xr-x.
        QCOMPARE(::chmod(variable.c_str(), mode_t(folder.toUInt(nullptr, 8))), 0);
    } else if (folder == "other user") {
        if (::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        // This branch runs as root only, so any other user id makes the folder foreign; -1 leaves
        // the group unchanged.
        QCOMPARE(::chown(variable.c_str(), 65534, gid_t(-1)), 0);
    } else if (folder == "relative") {
        // The very same folder, spelled from the current directory, so the form of the path is all
        // that differs.
        variable = native(QDir::current().relativeFilePath(runtime.dir.path()));
        QVERIFY(variable.front() != '/');
    } else if (folder == "file") {
        variable = runtime.ports() + "/offered port"; // a terminal: no folder
    } else if (folder == "missing") {
        variable = runtime.path() + "/gone";
    }
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(variable));

    // A refused folder gives an empty path, and the port list follows it.
    QCOMPARE(virtualPortFolder(), trusted ? runtime.ports() : std::string());
    QCOMPARE(int(virtualPorts().size()), trusted ? 1 : 0);
    if (folder == "other user")
        QCOMPARE(::chown(variable.c_str(), ::geteuid(), gid_t(-1)), 0); // so the scratch folder can go
}

void TestPortListing::shouldListTheSystemPortsThatSysfsShows()
{
    // A tty class folder as sysfs lays it out: an entry per tty, a device link
    // for those with hardware behind them, USB devices with their product names.
    QTemporaryDir sys;
    QVERIFY(sys.isValid());
    const std::string root = native(sys.path());
    const auto make = [&](const std::string &folder) { return QDir().mkpath(QString::fromStdString(root + '/' + folder)); };
    const auto write = [&](const std::string &file, const std::string &text) {
        QFile f(QString::fromStdString(root + '/' + file));
        return f.open(QIODevice::WriteOnly) && f.write(text.data(), qint64(text.size())) == qint64(text.size());
    };
    // The device link goes inside the tty's own folder, so that folder is made first. An empty
    // device leaves the tty without a link.
    const auto tty = [&](const std::string &name, const std::string &device) {
        return make("class/tty/" + name) && (device.empty() || placeLink(root + "/devices/" + device, root + "/class/tty/" + name + "/device"));
    };
    QVERIFY(make("devices/pnp0/00:01") && make("devices/platform/serial8250"));
    // The product name sits in the USB device's folder, above the place a tty links to: two levels
    // up for ttyUSB0, one for ttyACM0. The listing has to climb to find it.
    QVERIFY(make("devices/usb1/1-1/1-1:1.0/ttyUSB0") && write("devices/usb1/1-1/idVendor", "0403\n")
            && write("devices/usb1/1-1/product", "FT232R USB UART\n"));
    QVERIFY(make("devices/usb1/1-2/1-2:1.0") && write("devices/usb1/1-2/idVendor", "1a86\n")
            && write("devices/usb1/1-2/product", "串口 COM adapter\n"));
    QVERIFY(tty("ttyS0", "pnp0/00:01") && write("class/tty/ttyS0/type", "4\n"));
    // ttyS1 has a device link like ttyS0, but its type is 0, and it is expected to be left out.
    QVERIFY(tty("ttyS1", "platform/serial8250") && write("class/tty/ttyS1/type", "0\n"));
    QVERIFY(tty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0"));
    QVERIFY(tty("ttyACM0", "usb1/1-2/1-2:1.0"));
    QVERIFY(tty("console", "") && tty("tty1", "") && tty("ptmx", ""));

    // The node folder does not exist, so device paths are formed under it and nothing of the
    // machine's own ports gets in.
    const std::vector<PresentPort> ports = systemPortsUnder(root + "/class/tty", "/nodev");
    std::vector<std::pair<std::string, std::string>> listed;
    for (const PresentPort &port : ports) {
        listed.emplace_back(port.devicePath, port.description);
        QCOMPARE(port.identity.devicePath, port.devicePath);
        QCOMPARE(port.identity.deviceNumber, std::uint64_t(0)); // no node: no device matches
    }
    // Ordered by path, not by creation. Product names lose their line end, and ttyS0, which has no
    // product, goes by its own name.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/nodev/ttyACM0", "串口 COM adapter"},
        {"/nodev/ttyS0", "ttyS0"},
        {"/nodev/ttyUSB0", "FT232R USB UART"},
    };
    QCOMPARE(listed, expected);
}

void TestPortListing::shouldNumberEachDeviceOnceWithItsDesignationLast()
{
    devsim::Pty pty;
    QVERIFY(pty.isValid());
    const std::string path = native(pty.terminalPath());
    const std::optional<PortIdentity> identity = terminalIdentity(path, runtime_.ports() + "/x");
    QVERIFY(identity);
    // The same terminal offered as a virtual port and listed again after it.
    const std::vector<PortEntry> entries =
        numberPorts({{path, "bench 端口 (COM9) COMx", *identity}, {path, path, *identity}});
    // Both ports carry the same identity, so they share one number, and the description of the
    // first is kept.
    QCOMPARE(int(entries.size()), 1);
    // The number itself is not fixed, so the expected name is built from whichever one was given.
    const int number = entries[0].number;
    QVERIFY(number >= 1);
    // COM inside the description becomes Com, which leaves the designation at the end as the only
    // COM followed by a number. For number 5 the name ends in "(COM5)", while "(COM9)" shows as
    // "(Com9)".
    QCOMPARE(entries[0].friendlyName,
             gbkFromUtf8("bench 端口 (Com9) Comx (" + path + ") (COM" + std::to_string(number) + ")"));
    // The registry keeps the description as it was offered, with its capitals.
    QCOMPARE(PortRegistry::descriptionFor(number), std::string("bench 端口 (COM9) COMx"));
    QCOMPARE(PortRegistry::identityFor(number), identity);
}

QTEST_GUILESS_MAIN(TestPortListing)
#include "tst_port_listing.moc"
