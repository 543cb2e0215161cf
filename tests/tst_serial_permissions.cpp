// Linux serial permissions: a device this user may not open at all, told apart
// from one that another program holds, and the rule of the device file's own
// access rights that names the missing rights to the operator.
#include "devsim/virtual_port.h"
#include "link/port_identity.h"
#include "link/device_rights.h"
#include "link/serial_port.h"
#include "link/serial_port_service.h"
#include "support/system_texts.h"
#include "support/wire_device.h"

#include <QFile>
#include <QMessageBox>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

using namespace quorvex;
using namespace quorvex::qt;

// QTest stores table cells as QVariant, so types used as columns have to be known to the meta-type
// system.
Q_DECLARE_METATYPE(std::vector<unsigned>)
Q_DECLARE_METATYPE(quorvex::PortOpenError)

namespace {
constexpr unsigned kRoot = 0, kUser = 1000, kOtherUser = 1001;
constexpr unsigned kRootGroup = 0, kDialout = 20, kUserGroup = 1000, kTty = 5;
// The file type bits as they come in st_mode beside the permission bits: a group-writable device
// has mode 020660. The rows pass them along to show that the rule looks at the permission bits
// alone.
constexpr unsigned kCharDevice = 020000;
constexpr uid_t kNobody = 65534;

// Runs as an ordinary user until it goes out of scope (root in CI: the
// effective user changes, the saved one stays root and brings it back).
class AsOrdinaryUser {
public:
    // Without root there is nothing to give up, and the object then does nothing at either end of
    // its life.
    AsOrdinaryUser() : wasRoot_(::geteuid() == 0)
    {
        // Aborts on failure, because root may open a device whatever its mode and the test would
        // then prove nothing.
        if (wasRoot_ && ::seteuid(kNobody) != 0)
            qFatal("could not become an ordinary user");
    }
    // Must run before anything that needs root again; staying an ordinary user would spoil the
    // later steps, so failure aborts here too.
    ~AsOrdinaryUser()
    {
        if (wasRoot_ && ::seteuid(0) != 0)
            qFatal("could not become root again");
    }
    // A copy would switch back to root when it died, while the first object still promises an
    // ordinary user.
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

private:
    bool wasRoot_;
};
} // namespace

class TestSerialPermissions : public QObject {
    Q_OBJECT
private slots:
    void rightsFollowTheFirstMatchingClass_data();
    void rightsFollowTheFirstMatchingClass();
    void openFailureNamesMissingRightsOnlyWhenTheyAreMissing_data();
    void openFailureNamesMissingRightsOnlyWhenTheyAreMissing();
};

void TestSerialPermissions::rightsFollowTheFirstMatchingClass_data()
{
    QTest::addColumn<unsigned>("mode");
    QTest::addColumn<unsigned>("ownerUid");
    QTest::addColumn<unsigned>("ownerGid");
    QTest::addColumn<unsigned>("uid");
    QTest::addColumn<std::vector<unsigned>>("groups");
    QTest::addColumn<bool>("allowed");

    // Neither this list nor the user id matches the device in the dialout rows, so the last octal
    // digit decides for it.
    const std::vector<unsigned> outside{kUserGroup, 24};
    const std::vector<unsigned> inDialout{kUserGroup, kDialout};
    QTest::newRow("a member of the device's group")
        << (kCharDevice | 0660) << kRoot << kDialout << kUser << inDialout << true;
    QTest::newRow("the device's group as the effective group only")
        << (kCharDevice | 0660) << kRoot << kDialout << kUser << std::vector<unsigned>{kDialout} << true;
    QTest::newRow("a user outside the device's group")
        << (kCharDevice | 0660) << kRoot << kDialout << kUser << outside << false;
    // The group digit 4 grants reading only; both read (4) and write (2) are required, so only a
    // digit with both bits passes.
    QTest::newRow("the group may only read")
        << (kCharDevice | 0640) << kRoot << kDialout << kUser << inDialout << false;
    QTest::newRow("the group may only write (a terminal's tty group)")
        << (kCharDevice | 0620) << kOtherUser << kTty << kUser << std::vector<unsigned>{kUserGroup, kTty} << false;
    // The group digit is 0 and the others digit is 6. A member is judged by the group digit and
    // does not fall through to the others.
    QTest::newRow("a member's group bits decide even when others may")
        << (kCharDevice | 0606) << kRoot << kDialout << kUser << inDialout << false;
    QTest::newRow("others may read and write")
        << (kCharDevice | 0666) << kRoot << kDialout << kUser << outside << true;
    QTest::newRow("others may only write")
        << (kCharDevice | 0662) << kRoot << kDialout << kUser << outside << false;
    QTest::newRow("the owner with read and write")
        << (kCharDevice | 0600) << kUser << kDialout << kUser << outside << true;
    QTest::newRow("the owner with read only") << (kCharDevice | 0400) << kUser << kDialout << kUser << outside << false;
    // The owner digit 0 decides although the user is also in the group, whose digit is 6: owner is
    // tested before group, group before others.
    QTest::newRow("the owner's bits decide even when the group may")
        << (kCharDevice | 0066) << kUser << kDialout << kUser << inDialout << false;
    QTest::newRow("root needs no bits at all")
        << (kCharDevice | 0000) << kOtherUser << kDialout << kRoot << std::vector<unsigned>{kRootGroup} << true;
}

void TestSerialPermissions::rightsFollowTheFirstMatchingClass()
{
    QFETCH(unsigned, mode);
    QFETCH(unsigned, ownerUid);
    QFETCH(unsigned, ownerGid);
    QFETCH(unsigned, uid);
    QFETCH(std::vector<unsigned>, groups);
    QFETCH(bool, allowed);
    // The rule takes plain numbers, so every combination can be tried without creating devices or
    // switching users.
    QCOMPARE(mayReadAndWrite(mode, ownerUid, ownerGid, uid, groups), allowed);
}

void TestSerialPermissions::openFailureNamesMissingRightsOnlyWhenTheyAreMissing_data()
{
    QTest::addColumn<bool>("withoutRights");
    QTest::addColumn<QString>("text");
    QTest::addColumn<PortOpenError>("error");
    QTest::newRow("another program holds the port")
        << false << system_texts::shown::openFailed << PortOpenError::Busy;
    QTest::newRow("this user may not open the device")
        << true << system_texts::shown::openFailedWithoutRights << PortOpenError::NoRights;
}

void TestSerialPermissions::openFailureNamesMissingRightsOnlyWhenTheyAreMissing()
{
    QFETCH(bool, withoutRights);
    QFETCH(QString, text);
    QFETCH(PortOpenError, error);
    Bench b(Bench::demoDevice(), false);
    // Kept in a variable because the pointers passed to stat and chmod below point into this
    // buffer.
    const QByteArray terminal = QFile::encodeName(b.device.terminalPath());
    // The other holder: a port of its own on the same terminal (its lock file and exclusive mode).
    SerialPort other;
    // Remembers the mode so that it can be put back after the attempt.
    struct stat before {};
    QCOMPARE(::stat(terminal.constData(), &before), 0);
    if (withoutRights) {
        QCOMPARE(::chmod(terminal.constData(), 0), 0); // nobody but root may open it now
        // A change of rights is a change of the node: offered anew, as a program
        // sets its terminal up before it offers it.
        QVERIFY(!devsim::placeVirtualPort(QStringLiteral("bench-device"), b.device.terminalPath()).isEmpty());
    } else {
        const std::optional<PortIdentity> identity = terminalIdentity(terminal.toStdString());
        QVERIFY(identity);
        QCOMPARE(other.open(*identity, LineSettings {}, {}, {}), PortOpenError::None);
    }
    // The application starts only once the obstacle is in place, and still with the original
    // rights; just the click below runs as the ordinary user.
    b.startApp();

    {
        // The optional limits the switch to this block and to the row that needs it. Root is back
        // at the closing brace, before chmod restores the mode. When the tests run without root,
        // mode 0 shuts out the file's owner as well, so the row holds in both cases.
        std::optional<AsOrdinaryUser> user;
        if (withoutRights)
            user.emplace();
        b.click(b.window().connectButton());
    }
    // The mask removes the file type and keeps the permission bits, so 020620 becomes 0620.
    // Restored before the checks below, because a failed QCOMPARE leaves the function at once.
    if (withoutRights)
        QCOMPARE(::chmod(terminal.constData(), before.st_mode & 07777), 0);

    // Comparing the whole list also catches a second message. The remaining checks make sure that
    // a failed open leaves the window usable and the link marked as not connected.
    QCOMPARE(b.messages->texts(), QStringList{text});
    QCOMPARE(b.app().port().lastOpenError(), error);
    QCOMPARE(b.app().port().lastOpenLackedRights(), withoutRights);
    QVERIFY(b.lines().isEmpty());
    QCOMPARE(b.captions(), (QStringList{"连接", "读取", "设置", "发送"}));
    QVERIFY(b.allButtonsEnabled());
    QCOMPARE(b.link().connected, 0);
}

// The test clicks buttons in a real window and therefore needs the full application object.
QTEST_MAIN(TestSerialPermissions)
#include "tst_serial_permissions.moc"
