#pragma once
// Helpers of the fault and load tests on the end-to-end bench: acting inside a
// command's waits, dispatching with a deadline, choosing a port as the
// operator does, and the closing check that nothing was left behind.
// Header-only, as the tests that use it are few and small.

#include "link/port_registry.h"
#include "support/process_resources.h"
#include "support/system_texts.h"
#include "support/wait_for.h"
#include "support/wire_device.h"

#include <QEventLoop>
#include <QTest>

#include <functional>

namespace faults {

constexpr int kDeadlineMs = 8000;
// Idle processor time allowed in 300 ms once a fault has been dealt with; an
// error reported over and over would take all of the 300.
constexpr double kIdleCpuMs = 150;
using ::kConnectedIdle;
using ::kIdle;
// The simulated device's answer to the query line with its default parameters.
inline constexpr char kQueryReply[] = "+++@@@AAA=9600,none,9600,none,9600,none,9600,none,1000,100\r\n";

using ::when;

using ::connectBench;

// Makes whatever Qt makes once per process on first use (the message box, the
// serial port's notifiers), so a case's snapshot of descriptors and threads
// comes after it.
inline void warmUpOnce()
{
    Bench b;
    connectBench(b);
    b.device.setFault({quorvex::devsim::FaultKind::Silent, 0});
    b.click(b.window().readButton());
    QCOMPARE(b.messages->gbkTexts(), QList<QByteArray>{system_texts::readFailed});
}

// A command is running: the action buttons are locked.
inline bool busy(Bench &b) { return !b.window().connectButton()->isEnabled(); }

// Chooses item `index` in the port box as the operator does; the posted
// item-selected event runs the handler later, inside whatever waits then.
inline void choosePort(Bench &b, int index)
{
    quorvex::qt::DropDownList *box = b.window().portBox();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Opens the port list (which refills it) and closes it again.
inline void openPortList(Bench &b)
{
    b.window().portBox()->showPopup();
    b.window().portBox()->hidePopup();
}

// The serial port points at the device's current terminal.
inline bool pointsAtDevice(Bench &b)
{
    return quorvex::PortRegistry::devicePathFor(b.app().session().port().portNumber()) == b.device.terminalPath();
}

// The closing check of every case: once the simulated device is gone (its own
// descriptors and thread with it), the tool holds no descriptor, thread or
// lock file that it did not hold at `before`, and its event loop idles.
inline void checkNothingLeftBehind(Bench &b, const resources::Snapshot &before)
{
    QVERIFY2(!b.app().session().port().isOpen(), "the case must end with the port closed");
    b.device.stop();
    const QStringList left = resources::leftBehindAfterSettling(before);
    const resources::Snapshot after = resources::Snapshot::take();
    const double idleCpu = resources::cpuMsWhileIdle(300);
    qInfo("held: file descriptors %lld -> %lld, threads %lld -> %lld, %lld left behind, "
          "%.0f ms of processor time in 300 ms idle",
          qlonglong(before.fds.size()), qlonglong(after.fds.size()), qlonglong(before.threads.size()),
          qlonglong(after.threads.size()), qlonglong(left.size()), idleCpu);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u", ")));
    QVERIFY2(idleCpu < kIdleCpuMs, qPrintable(QStringLiteral("%1 ms of processor time in 300 ms idle").arg(idleCpu)));
}

} // namespace faults
