// Linux serial permissions in the window: a device this user may not open at
// all, told apart from one that another program holds, and named so to the
// operator. The rule of the file's own rights is tst_device_rights.
#include "devsim/virtual_port.h"
#include "link/port_identity.h"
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

using namespace quorvex;
using namespace quorvex::qt;

Q_DECLARE_METATYPE(quorvex::PortOpenError)

namespace {
constexpr uid_t kNobody = 65534;

// Runs as an ordinary user until it goes out of scope (root in CI: the
// effective user changes, the saved one stays root and brings it back).
class AsOrdinaryUser {
public:
    AsOrdinaryUser() : wasRoot_(::geteuid() == 0)
    {
        if (wasRoot_ && ::seteuid(kNobody) != 0)
            qFatal("could not become an ordinary user");
    }
    ~AsOrdinaryUser()
    {
        if (wasRoot_ && ::seteuid(0) != 0)
            qFatal("could not become root again");
    }
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

private:
    bool wasRoot_;
};
} // namespace

class TestSerialPermissions : public QObject {
    Q_OBJECT
private slots:
    void openFailureNamesMissingRightsOnlyWhenTheyAreMissing_data();
    void openFailureNamesMissingRightsOnlyWhenTheyAreMissing();
};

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
    const std::string terminal = b.device.terminalPath();
    // The other holder: a port of its own on the same terminal (its lock file and exclusive mode).
    SerialPort other;
    struct stat before {};
    QCOMPARE(::stat(terminal.c_str(), &before), 0);
    if (withoutRights) {
        QCOMPARE(::chmod(terminal.c_str(), 0), 0); // nobody but root may open it now
        // A change of rights is a change of the node: offered anew, as a program
        // sets its terminal up before it offers it.
        QVERIFY(!devsim::placeVirtualPort("bench-device", terminal).empty());
    } else {
        const std::optional<PortIdentity> identity = terminalIdentity(terminal);
        QVERIFY(identity);
        QCOMPARE(other.open(*identity, LineSettings {}, {}, {}), PortOpenError::None);
    }
    b.startApp();

    {
        std::optional<AsOrdinaryUser> user;
        if (withoutRights)
            user.emplace();
        b.click(b.window().connectButton());
    }
    if (withoutRights)
        QCOMPARE(::chmod(terminal.c_str(), before.st_mode & 07777), 0);

    QCOMPARE(b.messages->texts(), QStringList{text});
    QCOMPARE(b.app().session().port().lastOpenError(), error);
    QCOMPARE(b.app().session().port().lastOpenLackedRights(), withoutRights);
    QVERIFY(b.lines().isEmpty());
    QCOMPARE(b.captions(), (QStringList{"连接", "读取", "设置", "发送"}));
    QVERIFY(b.allButtonsEnabled());
    QCOMPARE(b.link().connected, 0);
}

QTEST_MAIN(TestSerialPermissions)
#include "tst_serial_permissions.moc"
