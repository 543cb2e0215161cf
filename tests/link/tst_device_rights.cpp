// Whether this process may open a device file, by its own access rights, as
// the kernel decides: the first class of owner, group and others that matches.
#include "link/device_rights.h"

#include <QTest>

#include <vector>

using namespace quorvex;

// Makes the vector type known to QVariant, through which QTest carries the groups column from the
// data function to QFETCH.
Q_DECLARE_METATYPE(std::vector<unsigned>)

namespace {
// The ids are plain numbers handed to the function as arguments, not looked up on the machine, so
// the rows give the same result whoever runs the test.
constexpr unsigned kRoot = 0, kUser = 1000, kOtherUser = 1001;
constexpr unsigned kRootGroup = 0, kDialout = 20, kUserGroup = 1000, kTty = 5;
// The file type bits that stat reports for a character device. The rows combine them with the
// permissions, as in 020000 | 0660 = 020660, so the function gets a whole mode and must pick out
// the digit it needs.
constexpr unsigned kCharDevice = 020000;
} // namespace

class TestDeviceRights : public QObject {
    Q_OBJECT
private slots:
    void rightsFollowTheFirstMatchingClass_data();
    void rightsFollowTheFirstMatchingClass();
};

void TestDeviceRights::rightsFollowTheFirstMatchingClass_data()
{
    QTest::addColumn<unsigned>("mode");
    QTest::addColumn<unsigned>("ownerUid");
    QTest::addColumn<unsigned>("ownerGid");
    QTest::addColumn<unsigned>("uid");
    QTest::addColumn<std::vector<unsigned>>("groups");
    QTest::addColumn<bool>("allowed");

    // Neither group here owns a device in the rows, so this caller falls through to the others
    // class unless it is the owner.
    const std::vector<unsigned> outside{kUserGroup, 24};
    const std::vector<unsigned> inDialout{kUserGroup, kDialout};
    QTest::newRow("a member of the device's group")
        << (kCharDevice | 0660) << kRoot << kDialout << kUser << inDialout << true;
    QTest::newRow("the device's group as the effective group only")
        << (kCharDevice | 0660) << kRoot << kDialout << kUser << std::vector<unsigned>{kDialout} << true;
    QTest::newRow("a user outside the device's group")
        << (kCharDevice | 0660) << kRoot << kDialout << kUser << outside << false;
    QTest::newRow("the group may only read")
        << (kCharDevice | 0640) << kRoot << kDialout << kUser << inDialout << false;
    // The group digit is 2, write without read. The caller is not the owner but is in the tty
    // group, so that digit decides and the answer is no.
    QTest::newRow("the group may only write (a terminal's tty group)")
        << (kCharDevice | 0620) << kOtherUser << kTty << kUser << std::vector<unsigned>{kUserGroup, kTty} << false;
    // The group digit is 0 and the others digit is 6. A member stops at the group class, so the
    // wider rights of others do not help it.
    QTest::newRow("a member's group bits decide even when others may")
        << (kCharDevice | 0606) << kRoot << kDialout << kUser << inDialout << false;
    QTest::newRow("others may read and write")
        << (kCharDevice | 0666) << kRoot << kDialout << kUser << outside << true;
    QTest::newRow("others may only write")
        << (kCharDevice | 0662) << kRoot << kDialout << kUser << outside << false;
    QTest::newRow("the owner with read and write")
        << (kCharDevice | 0600) << kUser << kDialout << kUser << outside << true;
    QTest::newRow("the owner with read only") << (kCharDevice | 0400) << kUser << kDialout << kUser << outside << false;
    // The caller matches as owner (digit 0) and also as a group member (digit 6). The owner class
    // comes first, so access is refused.
    QTest::newRow("the owner's bits decide even when the group may")
        << (kCharDevice | 0066) << kUser << kDialout << kUser << inDialout << false;
    // Root is neither the owner nor in the device's group here, and all three digits are 0, so
    // only user id 0 can give the yes.
    QTest::newRow("root needs no bits at all")
        << (kCharDevice | 0000) << kOtherUser << kDialout << kRoot << std::vector<unsigned>{kRootGroup} << true;
}

void TestDeviceRights::rightsFollowTheFirstMatchingClass()
{
    QFETCH(unsigned, mode);
    QFETCH(unsigned, ownerUid);
    QFETCH(unsigned, ownerGid);
    QFETCH(unsigned, uid);
    QFETCH(std::vector<unsigned>, groups);
    QFETCH(bool, allowed);
    QCOMPARE(mayReadAndWrite(mode, ownerUid, ownerGid, uid, groups), allowed);
}

QTEST_APPLESS_MAIN(TestDeviceRights)
#include "tst_device_rights.moc"
