// The platform's port list on Linux, without a window: which links in the
// virtual-port folder are ports (pseudo-terminals only, decided without
// opening anything), which runtime folder is trusted, the system ports as
// sysfs describes them (with what identifies their adapters), how the listed
// ports are numbered, and which one a user's port selector names.
#include "devsim/pty.h"
#include "link/port_discovery.h"
#include "link/port_registry.h"
#include "link/port_selector.h"
#include "link/usb_device_ids.h"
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

// Gives the path in the encoding of file names, as the system calls below need it and as the
// listing's std::string paths are compared.
std::string native(const QString &path) { return QFile::encodeName(path).toStdString(); }

bool placeLink(const std::string &target, const std::string &linkPath)
{
    // The target is stored as written and need not exist. A relative one is resolved from the
    // link's own folder, and the call fails if the link's name is already taken.
    return ::symlink(target.c_str(), linkPath.c_str()) == 0;
}

// Sees every open of one file, by anyone, from the moment it is made.
class OpenWatch {
public:
    // Without the non-blocking flag, the read in opened() would wait for an event when nobody has
    // opened the file.
    explicit OpenWatch(const std::string &path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) >= 0;
    }
    ~OpenWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Must be checked before a false from opened() means anything: without a watch the read fails
    // or finds nothing, which looks the same as no open.
    bool watching() const { return watching_; }
    // Reports opens since the watch was placed or since the last call, because reading takes the
    // queued events away. With nothing queued the read returns -1, so the result is false.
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
    // The mode is set outright after the folders are made, so the starting point is 0700 and a row
    // that loosens it changes that one thing.
    bool make() { return dir.isValid() && QDir().mkpath(dir.path() + "/quorvex/ports") && ::chmod(path().c_str(), 0700) == 0; }
};

// A sysfs tree of USB serial adapters as the kernel lays it out, with its
// device folder (plain files stand in for the nodes) and the udev links in
// serial/by-id:
//   ttyUSB0  FT232R 0403:6001, serial A12345, at 1-1.2 (interface 1.0)
//   ttyUSB1  FT232R 0403:6001, serial B67890, at 1-1.3
//   ttyUSB2  FT4232H 0403:6011, serial Q1, at 1-1.4, interface 1.0
//   ttyUSB3  the same adapter's interface 1.1
//   ttyUSB4  CH340 1a86:7523 without a serial number, at 2-1
//   ttyACM0  2341:0043, serial 7583, at 3-2 (its interface is its device)
//   ttyS0    a UART on the board
struct FakeAdapters {
    QTemporaryDir dir;
    std::string root() const { return native(dir.path()); }
    std::string classFolder() const { return root() + "/sys/class/tty"; }
    std::string deviceFolder() const { return root() + "/dev"; }
    std::string byId(const std::string &name) const { return deviceFolder() + "/serial/by-id/" + name; }

    // Makes missing parents too and succeeds when the folder is already there, so two interfaces
    // of one adapter can share its folder.
    bool make(const std::string &folder) const { return QDir().mkpath(QString::fromStdString(root() + '/' + folder)); }
    // Does not create folders, so the parent has to be made first. An existing file is
    // overwritten.
    bool write(const std::string &file, const std::string &text) const
    {
        QFile f(QString::fromStdString(root() + '/' + file));
        return f.open(QIODevice::WriteOnly) && f.write(text.data(), qint64(text.size())) == qint64(text.size());
    }
    // Splits ids at the fixed place of the colon: "0403:6001" gives "0403" for idVendor and "6001"
    // for idProduct. The values end in a newline, as sysfs writes them, which the reader must
    // strip. With an empty serial the file is left out altogether, not written empty.
    bool usbDevice(const std::string &bus, const std::string &location, const std::string &ids, const std::string &serial,
                   const std::string &product) const
    {
        const std::string folder = "sys/devices/" + bus + '/' + location;
        return make(folder) && write(folder + "/idVendor", ids.substr(0, 4) + '\n')
            && write(folder + "/idProduct", ids.substr(5) + '\n') && write(folder + "/product", product + '\n')
            && (serial.empty() || write(folder + "/serial", serial + '\n'));
    }
    // A tty whose device folder is `device` under sys/devices, with its node and by-id link.
    bool tty(const std::string &name, const std::string &device, const std::string &byIdName = {}) const
    {
        // The class entry's device link is what ties a tty to its hardware. The by-id link is
        // relative: "../../ttyUSB0" seen from dev/serial/by-id leads to dev/ttyUSB0. The folder
        // serial/by-id must exist by then, because nothing here makes it.
        return make("sys/devices/" + device) && make("sys/class/tty/" + name)
            && placeLink(root() + "/sys/devices/" + device, classFolder() + '/' + name + "/device")
            && write("dev/" + name, "")
            && (byIdName.empty() || placeLink("../../" + name, byId(byIdName)));
    }
    bool build() const
    {
        // The by-id folder comes first because it also creates dev, into which the nodes are
        // written. The chain stops at the first step that fails, so one check by the caller covers
        // the whole tree.
        return dir.isValid() && make("dev/serial/by-id") && make("sys/devices/pnp0/00:01")
            && usbDevice("usb1", "1-1.2", "0403:6001", "A12345", "FT232R USB UART")
            && usbDevice("usb1", "1-1.3", "0403:6001", "B67890", "FT232R USB UART")
            && usbDevice("usb1", "1-1.4", "0403:6011", "Q1", "Quad RS232-HS")
            && usbDevice("usb2", "2-1", "1a86:7523", "", "USB Serial")
            && usbDevice("usb3", "3-2", "2341:0043", "7583", "Board")
            && tty("ttyUSB0", "usb1/1-1.2/1-1.2:1.0/ttyUSB0", "usb-FTDI_FT232R_USB_UART_A12345-if00-port0")
            && tty("ttyUSB1", "usb1/1-1.3/1-1.3:1.0/ttyUSB1", "usb-FTDI_FT232R_USB_UART_B67890-if00-port0")
            && tty("ttyUSB2", "usb1/1-1.4/1-1.4:1.0/ttyUSB2", "usb-FTDI_Quad_RS232-HS_Q1-if00-port0")
            && tty("ttyUSB3", "usb1/1-1.4/1-1.4:1.1/ttyUSB3", "usb-FTDI_Quad_RS232-HS_Q1-if01-port0")
            && tty("ttyUSB4", "usb2/2-1/2-1:1.0/ttyUSB4", "usb-1a86_USB_Serial-if00-port0")
            && tty("ttyACM0", "usb3/3-2/3-2:1.0", "usb-Board_7583-if00")
            && tty("ttyS0", "pnp0/00:01") && write("sys/class/tty/ttyS0/type", "4\n");
    }
    // Reads the tree afresh at each call, so a test can change the tree and list again.
    std::vector<PresentPort> ports() const { return systemPortsUnder(classFolder(), deviceFolder()); }
};

} // namespace

// The tests share one process, and with it the port registry and XDG_RUNTIME_DIR. They therefore
// expect a port number of at least 1 and not a fixed one, and the links and the variable are reset
// after each row.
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
    void shouldTellAdaptersApartByWhatSysfsKnows();
    void shouldFindThePortTheUserNamed_data();
    void shouldFindThePortTheUserNamed();
    void shouldFollowAnAdapterToItsNewDeviceName();
    void shouldReadAdapterIdentitiesFromWindowsDeviceIds_data();
    void shouldReadAdapterIdentitiesFromWindowsDeviceIds();

private:
    QByteArray runtimeBefore_;
    RuntimeFolder runtime_;
};

// Runs once before the tests. If the folder cannot be made, QTest skips all of them.
void TestPortListing::initTestCase()
{
    runtimeBefore_ = qgetenv("XDG_RUNTIME_DIR");
    QVERIFY(runtime_.make());
}

// Runs after each test function and each data row. The variable has to be set back because one
// test points it at a folder that is deleted when its row ends.
void TestPortListing::cleanup()
{
    qputenv("XDG_RUNTIME_DIR", runtime_.dir.path().toLocal8Bit());
    QDir ports(QString::fromStdString(runtime_.ports()));
    // The System filter is what lists links to device nodes and links whose terminal has gone.
    // Left behind, such a link would add a port to the next row or block a new link of the same
    // name. Removing it deletes the link, not its target.
    for (const QString &name : ports.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        ports.remove(name);
}

void TestPortListing::shouldOfferOnlyLinksToPseudoTerminalsAndOpenNone_data()
{
    QTest::addColumn<QString>("target"); // a device node; "pty" a live pseudo-terminal
    QTest::addColumn<bool>("listed");
    QTest::newRow("a pseudo-terminal") << "pty" << true;
    // This row and those after it name character devices too, so being a character device is not
    // enough to be listed.
    QTest::newRow("the null device") << "/dev/null" << false;
    QTest::newRow("the full device") << "/dev/full" << false;
    QTest::newRow("the console") << "/dev/console" << false;
    // Opening this node creates a new pseudo-terminal, so a listing that opened it to find out
    // what it is would have a side effect.
    QTest::newRow("the pseudo-terminal multiplexer") << "/dev/ptmx" << false;
    QTest::newRow("the controlling terminal") << "/dev/tty" << false;
    QTest::newRow("a virtual console") << "/dev/tty1" << false;
}

void TestPortListing::shouldOfferOnlyLinksToPseudoTerminalsAndOpenNone()
{
    QFETCH(QString, target);
    QFETCH(bool, listed);
    // Set here as well as in cleanup(), which runs only after a row and so comes too late for the
    // first one.
    qputenv("XDG_RUNTIME_DIR", runtime_.dir.path().toLocal8Bit());
    devsim::Pty pty;
    QVERIFY(pty.isValid());
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());

    // The "pty" row keeps this node. The others replace it below with a node for the named device.
    std::string node = pty.terminalPath();
    if (target != "pty") {
        struct stat real {};
        // Follows links and gives the device number in st_rdev, from which the copy is made. A
        // machine or container may lack some of these nodes, and then the row is skipped.
        if (::stat(native(target).c_str(), &real) != 0)
            QSKIP("no such device here");
        // As root, a node of our own for the same device: its opens are ours to
        // see, where the machine's own node is opened by everyone all the time.
        const std::string copy = native(scratch.filePath("device"));
        // Making a device node needs privileges. If it fails, the machine's own node is used, so
        // an ordinary user still tests whether the device is listed but not whether it was opened.
        node = ::mknod(copy.c_str(), S_IFCHR | 0600, real.st_rdev) == 0 ? copy : native(target);
    }
    // True for the pseudo-terminal, whose path differs from the word "pty", and for a copy in the
    // scratch folder. False when the machine's own node is used, where opens by other programs
    // would be counted.
    const bool ownNode = node != native(target);
    // Placed after the terminal and the node have been made and before the listing runs, so opens
    // made during the setup do not count.
    const OpenWatch watch(node);
    QVERIFY(!ownNode || watch.watching());
    QVERIFY(placeLink(node, runtime_.ports() + "/offered port"));

    const std::vector<PresentPort> ports = virtualPorts();
    // The folder holds just this one link, so the count alone tells whether it was accepted.
    QCOMPARE(int(ports.size()), listed ? 1 : 0);
    if (listed) {
        // The port is known by the node the link leads to, while the link's own name, with its
        // space, becomes the description.
        QCOMPARE(ports[0].devicePath, node);
        QCOMPARE(ports[0].description, std::string("offered port"));
    }
    if (ownNode)
        QVERIFY2(!watch.opened(), "the listing opened the device");
}

void TestPortListing::shouldOfferNothingWithoutAPrivateRuntimeFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("this user's own folder with mode 0700") << "own" << true;
    QTest::newRow("mode 0755") << "0755" << false;
    QTest::newRow("mode 0770") << "0770" << false;
    // A single execute bit for others is enough to refuse the folder, although it lets nobody list
    // its contents.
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
    // A folder of this row's own, because the rows change its mode or owner and the shared one
    // must stay usable for the other tests.
    RuntimeFolder runtime;
    QVERIFY(runtime.make());
    // A link to a live terminal is there in each row, so an empty list in a refused row comes from
    // the folder and not from a lack of ports.
    QVERIFY(placeLink(pty.terminalPath(), runtime.ports() + "/offered port"));

    std::string variable = runtime.path();
    if (folder == "0755" || folder == "0770" || folder == "0701") {
        // The row's name is read as octal: "0755" becomes 493, which is mode 0755.
        QCOMPARE(::chmod(variable.c_str(), mode_t(folder.toUInt(nullptr, 8))), 0);
    } else if (folder == "other user") {
        if (::geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        // Only the owner changes: the group is left alone by -1 and the mode stays 0700. The
        // process is root and could still read the folder, so a refusal has to come from comparing
        // the owner.
        QCOMPARE(::chown(variable.c_str(), 65534, gid_t(-1)), 0);
    } else if (folder == "relative") {
        // The path leads to the same good folder from the current directory, so its form is the
        // only thing wrong with it.
        variable = native(QDir::current().relativeFilePath(runtime.dir.path()));
        QVERIFY(variable.front() != '/');
    } else if (folder == "file") {
        variable = runtime.ports() + "/offered port"; // a terminal: no folder
    } else if (folder == "missing") {
        variable = runtime.path() + "/gone";
    }
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(variable));

    // A refused folder is reported as an empty string, and the list must then be empty as well.
    // Both are checked because callers can ask for either.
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
    // An empty device leaves out the device link, as for a tty that has no hardware behind it.
    const auto tty = [&](const std::string &name, const std::string &device) {
        return make("class/tty/" + name) && (device.empty() || placeLink(root + "/devices/" + device, root + "/class/tty/" + name + "/device"));
    };
    QVERIFY(make("devices/pnp0/00:01") && make("devices/platform/serial8250"));
    // The product name belongs to the USB device 1-1, two levels above the folder that the tty's
    // device link points to. The listing has to climb from ttyUSB0 past the interface 1-1:1.0 to
    // find it.
    QVERIFY(make("devices/usb1/1-1/1-1:1.0/ttyUSB0") && write("devices/usb1/1-1/idVendor", "0403\n")
            && write("devices/usb1/1-1/product", "FT232R USB UART\n"));
    // Here the tty links straight to the interface, so the name is one level up. It mixes Chinese
    // text with the word COM, and the description must keep both unchanged.
    QVERIFY(make("devices/usb1/1-2/1-2:1.0") && write("devices/usb1/1-2/idVendor", "1a86\n")
            && write("devices/usb1/1-2/product", "串口 COM adapter\n"));
    QVERIFY(tty("ttyS0", "pnp0/00:01") && write("class/tty/ttyS0/type", "4\n"));
    // Differs from ttyS0 in its type of 0 and in its platform device, and must be missing from the
    // list.
    QVERIFY(tty("ttyS1", "platform/serial8250") && write("class/tty/ttyS1/type", "0\n"));
    QVERIFY(tty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0"));
    QVERIFY(tty("ttyACM0", "usb1/1-2/1-2:1.0"));
    // None of these has a device link, so none may be listed.
    QVERIFY(tty("console", "") && tty("tty1", "") && tty("ptmx", ""));

    // The device folder does not exist. Paths are still built from it, but no node can be
    // examined, which is why the device numbers checked below are 0.
    const std::vector<PresentPort> ports = systemPortsUnder(root + "/class/tty", "/nodev");
    std::vector<std::pair<std::string, std::string>> listed;
    for (const PresentPort &port : ports) {
        listed.emplace_back(port.devicePath, port.description);
        QCOMPARE(port.identity.devicePath, port.devicePath);
        QCOMPARE(port.identity.deviceNumber, std::uint64_t(0)); // no node: no device matches
    }
    // The order counts too: ports come sorted by path. ttyS0 has no product name, so its own name
    // serves as the description.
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
    const std::string path = pty.terminalPath();
    const std::optional<PortIdentity> identity = terminalIdentity(path, runtime_.ports() + "/x");
    QVERIFY(identity);
    // The same terminal offered as a virtual port and listed again after it.
    const std::vector<PortEntry> entries =
        numberPorts({{path, "bench 端口 (COM9) COMx", *identity}, {path, path, *identity}});
    // Both items carry the same identity, so the second is dropped. The first one's description is
    // kept, which the checks below show.
    QCOMPARE(int(entries.size()), 1);
    const int number = entries[0].number;
    QVERIFY(number >= 1);
    // A COM already in the description is written Com, so that in capitals it stands only in the
    // designation at the end. With terminal /dev/pts/4 and number 3 the name is "bench 端口 (Com9)
    // Comx (/dev/pts/4) (COM3)", encoded in GBK.
    QCOMPARE(entries[0].friendlyName,
             gbkFromUtf8("bench 端口 (Com9) Comx (" + path + ") (COM" + std::to_string(number) + ")"));
    // The registry keeps the description as it was given, in UTF-8 and with its capitals. Only the
    // friendly name is altered.
    QCOMPARE(PortRegistry::descriptionFor(number), std::string("bench 端口 (COM9) COMx"));
    QCOMPARE(PortRegistry::identityFor(number), identity);
}

void TestPortListing::shouldTellAdaptersApartByWhatSysfsKnows()
{
    FakeAdapters fake;
    QVERIFY(fake.build());
    std::vector<std::pair<std::string, AdapterIdentity>> listed;
    for (const PresentPort &port : fake.ports())
        listed.emplace_back(port.devicePath.substr(fake.deviceFolder().size() + 1), port.adapter);
    const auto byId = [&](const std::string &name) { return fake.byId(name); };
    // The fields are vendor, product, serial number, place on the bus, interface and by-id link.
    // From the folder 1-1.4:1.1 come the place "1-1.4" and the interface "1.1". The two ports of
    // serial Q1 differ only in the interface and the link, and the board's UART has no identity at
    // all.
    const std::vector<std::pair<std::string, AdapterIdentity>> expected = {
        {"ttyACM0", {"2341", "0043", "7583", "3-2", "1.0", byId("usb-Board_7583-if00")}},
        {"ttyS0", {}},
        {"ttyUSB0", {"0403", "6001", "A12345", "1-1.2", "1.0", byId("usb-FTDI_FT232R_USB_UART_A12345-if00-port0")}},
        {"ttyUSB1", {"0403", "6001", "B67890", "1-1.3", "1.0", byId("usb-FTDI_FT232R_USB_UART_B67890-if00-port0")}},
        {"ttyUSB2", {"0403", "6011", "Q1", "1-1.4", "1.0", byId("usb-FTDI_Quad_RS232-HS_Q1-if00-port0")}},
        {"ttyUSB3", {"0403", "6011", "Q1", "1-1.4", "1.1", byId("usb-FTDI_Quad_RS232-HS_Q1-if01-port0")}},
        {"ttyUSB4", {"1a86", "7523", "", "2-1", "1.0", byId("usb-1a86_USB_Serial-if00-port0")}},
    };
    // A different length ends the test here, before the loop could index past the end of the
    // shorter list.
    QCOMPARE(listed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(listed[i].first, expected[i].first);
        QCOMPARE(listed[i].second, expected[i].second);
    }
    // Index 2 is ttyUSB0 and index 1 is ttyS0. Without USB ids the text is empty, not a lone
    // colon.
    QCOMPARE(usbIdText(listed[2].second), std::string("0403:6001"));
    QCOMPARE(usbIdText(listed[1].second), std::string());

    // The registry keeps it under the port's number, for the listing to show.
    for (const PortEntry &entry : numberPorts(fake.ports())) {
        const std::string path = PortRegistry::devicePathFor(entry.number);
        if (path == fake.deviceFolder() + "/ttyUSB1")
            QCOMPARE(PortRegistry::adapterFor(entry.number), expected[3].second);
    }
}

void TestPortListing::shouldFindThePortTheUserNamed_data()
{
    // `selector` may name a listed port by its COM name: "COM@ttyUSB4" is the
    // COM name of ttyUSB4, "@" the fake device folder. `expected` is the
    // device found (in the fake folder), or "ambiguous N" (N matches), or
    // "none", or "as given PATH".
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a serial number") << "serial=A12345" << "ttyUSB0";
    QTest::newRow("serial= in capitals") << "SERIAL=B67890" << "ttyUSB1";
    // The keyword may be in any case, as the row before shows, but the serial number itself must
    // match exactly.
    QTest::newRow("a serial number in the wrong case") << "serial=a12345" << "none";
    QTest::newRow("a serial number no adapter has") << "serial=Z9" << "none";
    // ttyUSB4 has an empty serial number, yet an empty value must not select it.
    QTest::newRow("an empty serial number (an adapter without one)") << "serial=" << "none";
    // Both ttyUSB2 and ttyUSB3 carry Q1. The selection must report the two matches and not settle
    // for the first.
    QTest::newRow("the serial number of an adapter with two ports") << "serial=Q1" << "ambiguous 2";
    QTest::newRow("a place on the bus") << "usb=1-1.3" << "ttyUSB1";
    QTest::newRow("an adapter without a serial number, by its place") << "usb=2-1" << "ttyUSB4";
    // The part after the colon is the interface, which narrows two ports at 1-1.4 down to one. The
    // next row leaves it out and gets both.
    QTest::newRow("one port of an adapter with two") << "usb=1-1.4:1.1" << "ttyUSB3";
    QTest::newRow("the place of an adapter with two ports") << "usb=1-1.4" << "ambiguous 2";
    QTest::newRow("a place with nothing there") << "usb=1-9" << "none";
    QTest::newRow("the device path") << "@/ttyUSB1" << "ttyUSB1";
    QTest::newRow("the by-id link") << "@/serial/by-id/usb-FTDI_Quad_RS232-HS_Q1-if01-port0" << "ttyUSB3";
    // The path leaves the device folder and names a link that the test makes to ttyUSB4. It is
    // found by where the link leads, not by comparing text.
    QTest::newRow("a link of the user's own") << "@/../my-bench" << "ttyUSB4";
    // Nothing exists at this path, but a selector that is a path is accepted anyway and given a
    // number.
    QTest::newRow("a path the list lacks") << "@/../elsewhere" << "as given @/../elsewhere";
    QTest::newRow("a COM name") << "COM@ttyUSB4" << "ttyUSB4";
    QTest::newRow("a COM name in small letters") << "com@ttyUSB0" << "ttyUSB0";
    QTest::newRow("a COM number never given") << "COM999999" << "none";
    QTest::newRow("a virtual port by its name") << "bench-1" << "pty";
    // ttyUSB0 and ttyUSB1 have the same product name, so a description selects a port only when it
    // is the only match.
    QTest::newRow("a product name two adapters share") << "FT232R USB UART" << "ambiguous 2";
    QTest::newRow("a product name of one adapter") << "Board" << "ttyACM0";
}

void TestPortListing::shouldFindThePortTheUserNamed()
{
    QFETCH(QString, selector);
    QFETCH(QString, expected);
    qputenv("XDG_RUNTIME_DIR", runtime_.dir.path().toLocal8Bit());
    FakeAdapters fake;
    QVERIFY(fake.build());
    QVERIFY(placeLink(fake.deviceFolder() + "/ttyUSB4", fake.root() + "/my-bench"));
    devsim::Pty pty;
    QVERIFY(pty.isValid());
    QVERIFY(placeLink(pty.terminalPath(), runtime_.ports() + "/bench-1"));
    // The listing as the platform gives it, read from the fake tree after the virtual ports.
    setPortSource([&] {
        // Virtual ports go first, followed by the fake system ports, and both are numbered
        // together as one list.
        std::vector<PresentPort> ports = virtualPorts();
        const std::vector<PresentPort> system = fake.ports();
        ports.insert(ports.end(), system.begin(), system.end());
        return numberPorts(ports);
    });
    // Has to run before a selector is filled in, because the COM names in the rows are made from
    // the numbers given here.
    const std::vector<PortEntry> listed = discoverPorts();
    const auto numberOf = [&](const std::string &path) {
        for (const PortEntry &entry : listed) {
            if (PortRegistry::devicePathFor(entry.number) == path)
                return entry.number;
        }
        // Zero stands for no port. The Found branch also requires a number of at least 1, so two
        // zeros cannot pass as a match.
        return 0;
    };
    // Turns a row's shorthand into what a user would type. If ttyUSB4 has number 7, "COM@ttyUSB4"
    // becomes "COM7". The COM form is handled first, since the last step replaces any @ that is
    // left with the device folder.
    const auto fill = [&](QString text) {
        const qsizetype com = text.indexOf(u"COM@"), small = text.indexOf(u"com@");
        if (com >= 0 || small >= 0) {
            // An absent spelling gives -1, so the larger index is the one that was found. Adding 4
            // skips "COM@" to reach the device name, and adding 3 below keeps just "COM".
            const int number = numberOf(fake.deviceFolder() + '/' + text.mid(std::max(com, small) + 4).toStdString());
            text = text.left(std::max(com, small) + 3) + QString::number(number);
        }
        return text.replace(u'@', QString::fromStdString(fake.deviceFolder())).toStdString();
    };

    const PortSelector parsed = parsePortSelector(fill(selector));
    // The selector keeps the user's text as typed, whatever was parsed out of it.
    QCOMPARE(parsed.given, fill(selector));
    const PortSelection found = selectPort(parsed);
    // The source refers to this function's locals, so it is removed before the checks below, which
    // return at once when they fail.
    setPortSource({});
    if (expected.startsWith(u"ambiguous ")) {
        QCOMPARE(found.result, PortSelectResult::Ambiguous);
        // Skips the ten characters of "ambiguous ", leaving the count: "ambiguous 2" gives 2.
        QCOMPARE(int(found.matches.size()), expected.mid(10).toInt());
        // With several matches no number is given, so a caller has nothing to open by mistake.
        QCOMPARE(found.number, 0);
    } else if (expected == u"none") {
        QCOMPARE(found.result, PortSelectResult::NotFound);
        QCOMPARE(found.number, 0);
    } else if (expected.startsWith(u"as given ")) {
        const std::string path = fill(expected.mid(9));
        QCOMPARE(found.result, PortSelectResult::TakenAsGiven);
        QCOMPARE(found.devicePath, path);
        QVERIFY(found.number >= 1);
        // The new number leads back to the path, so the port can be opened by number like a listed
        // one.
        QCOMPARE(PortRegistry::devicePathFor(found.number), path);
        // Later selections of the path open the device it had the first time.
        QCOMPARE(selectPort(parsed, listed).number, found.number);
    } else {
        const std::string path = expected == u"pty" ? pty.terminalPath() : fake.deviceFolder() + '/' + expected.toStdString();
        QCOMPARE(found.result, PortSelectResult::Found);
        QCOMPARE(found.devicePath, path);
        QCOMPARE(found.number, numberOf(path));
        QVERIFY(found.number >= 1);
    }
}

void TestPortListing::shouldFollowAnAdapterToItsNewDeviceName()
{
    // Pulled and plugged in again while another adapter took its old name: the
    // serial number and the place on the bus find it under its new name and
    // number, and its old COM name no longer names it.
    FakeAdapters fake;
    QVERIFY(fake.build());
    // Each selector is parsed once and used both before and after the change, so it must hold what
    // the user named and not a port resolved earlier.
    const PortSelector bySerial = parsePortSelector("serial=A12345");
    const PortSelector byPlace = parsePortSelector("usb=1-1.2");
    const PortSelection before = selectPort(bySerial, numberPorts(fake.ports()));
    QCOMPARE(before.result, PortSelectResult::Found);
    QCOMPARE(before.devicePath, fake.deviceFolder() + "/ttyUSB0");

    // Removes the class entry and the device link in it, but not the adapter's folder that the
    // link leads to. That folder still holds the serial number for the new name.
    QVERIFY(QDir(QString::fromStdString(fake.classFolder() + "/ttyUSB0")).removeRecursively());
    // The old link has to go before the next step, which makes one of the same name and would fail
    // if it were still there.
    QVERIFY(QFile::remove(QString::fromStdString(fake.byId("usb-FTDI_FT232R_USB_UART_A12345-if00-port0"))));
    // The same adapter at the same place, 1-1.2. Only the tty name has changed, from ttyUSB0 to
    // ttyUSB5.
    QVERIFY(fake.tty("ttyUSB5", "usb1/1-1.2/1-1.2:1.0/ttyUSB5", "usb-FTDI_FT232R_USB_UART_A12345-if00-port0"));
    const std::vector<PortEntry> replugged = numberPorts(fake.ports());
    for (const PortSelector &selector : {bySerial, byPlace}) {
        const PortSelection after = selectPort(selector, replugged);
        QCOMPARE(after.result, PortSelectResult::Found);
        QCOMPARE(after.devicePath, fake.deviceFolder() + "/ttyUSB5");
        // The new device name gets a number of its own, so the number remembered from before does
        // not silently lead to it.
        QVERIFY(after.number != before.number);
    }
}

void TestPortListing::shouldReadAdapterIdentitiesFromWindowsDeviceIds_data()
{
    QTest::addColumn<QString>("hardwareId");
    QTest::addColumn<QString>("instanceId");
    QTest::addColumn<QString>("parentInstanceId"); // empty: the parent is unknown
    QTest::addColumn<QStringList>("expected");      // vendor, product, serial, interface
    // The serial number is the part of the instance id after the last backslash. Letters in the
    // vendor and product ids come out in small letters, as 1A86 does in the next row, to match the
    // form sysfs uses.
    QTest::newRow("a USB device with a serial number")
        << "USB\\VID_2341&PID_0043&REV_0001" << "USB\\VID_2341&PID_0043\\75833353035351B0E1A1" << ""
        << QStringList {"2341", "0043", "75833353035351B0E1A1", ""};
    // An ampersand as the second character of the last part marks an id that Windows generated. It
    // does not belong to the adapter, so the serial number stays empty.
    QTest::newRow("a serial number made up by Windows")
        << "USB\\VID_1A86&PID_7523&REV_0254" << "USB\\VID_1A86&PID_7523\\5&2A3B1E4C&0&2" << ""
        << QStringList {"1a86", "7523", "", ""};
    // The parent is a different device, with other vendor and product ids. Its HUB0001 must not be
    // taken for the adapter's serial number.
    QTest::newRow("a device without a serial number under a hub with one")
        << "USB\\VID_1A86&PID_7523&REV_0254" << "USB\\VID_1A86&PID_7523\\5&2A3B1E4C&0&2"
        << "USB\\VID_05E3&PID_0610\\HUB0001" << QStringList {"1a86", "7523", "", ""};
    QTest::newRow("one interface of a composite device, its parent unknown")
        << "USB\\VID_0403&PID_6011&REV_0800&MI_01" << "USB\\VID_0403&PID_6011&MI_01\\7&1C0D2F1&0&0001" << ""
        << QStringList {"0403", "6011", "", "01"};
    // The interface's own last part is generated, but the parent has the same vendor and product
    // ids, 0403 and 6011, so its serial number is the adapter's. MI_01 gives the interface "01".
    QTest::newRow("one interface of a composite device, under the device")
        << "USB\\VID_0403&PID_6011&REV_0800&MI_01" << "USB\\VID_0403&PID_6011&MI_01\\7&1C0D2F1&0&0001"
        << "USB\\VID_0403&PID_6011\\FT4ABC12" << QStringList {"0403", "6011", "FT4ABC12", "01"};
    // The parent matches, but its last part is generated as well, so there is still no serial
    // number.
    QTest::newRow("one interface of a composite device without a serial number")
        << "USB\\VID_0403&PID_6011&REV_0800&MI_01" << "USB\\VID_0403&PID_6011&MI_01\\7&1C0D2F1&0&0001"
        << "USB\\VID_0403&PID_6011\\6&2B4C5D&0&3" << QStringList {"0403", "6011", "", "01"};
    // The bus driver's id holds A50285BIA, which is not the serial number as the USB device gives
    // it: the next row has A50285BI. With the parent unknown, the field is left empty and not
    // guessed.
    QTest::newRow("a vendor's own bus driver, its parent unknown")
        << "FTDIBUS\\COMPORT&VID_0403&PID_6001" << "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000" << ""
        << QStringList {"0403", "6001", "", ""};
    QTest::newRow("a vendor's own bus driver, under the USB device")
        << "FTDIBUS\\COMPORT&VID_0403&PID_6001" << "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000"
        << "USB\\VID_0403&PID_6001\\A50285BI" << QStringList {"0403", "6001", "A50285BI", ""};
    // Without vendor and product ids the four fields stay empty, and nothing is taken from the
    // parent.
    QTest::newRow("no USB device") << "ACPI\\PNP0501" << "ACPI\\PNP0501\\1" << "ACPI\\PNP0A08\\0"
                                   << QStringList {"", "", "", ""};
}

void TestPortListing::shouldReadAdapterIdentitiesFromWindowsDeviceIds()
{
    QFETCH(QString, hardwareId);
    QFETCH(QString, instanceId);
    QFETCH(QString, parentInstanceId);
    QFETCH(QStringList, expected);
    // The location is the same for each row and must come through unchanged, even for the device
    // that is not on USB.
    const AdapterIdentity adapter = adapterFromDeviceIds(hardwareId.toStdString(), instanceId.toStdString(),
                                                         "Port_#0002.Hub_#0001", parentInstanceId.toStdString());
    QCOMPARE(QString::fromStdString(adapter.usbVendorId), expected[0]);
    QCOMPARE(QString::fromStdString(adapter.usbProductId), expected[1]);
    QCOMPARE(QString::fromStdString(adapter.serialNumber), expected[2]);
    QCOMPARE(QString::fromStdString(adapter.usbInterface), expected[3]);
    QCOMPARE(adapter.usbLocation, std::string("Port_#0002.Hub_#0001"));
    // The by-id links are made by udev on Linux, so Windows ids cannot supply one.
    QVERIFY(adapter.byIdPath.empty());
}

// Runs with a core application and no window system, so the test works on a machine without a
// display.
QTEST_GUILESS_MAIN(TestPortListing)
#include "tst_port_listing.moc"
