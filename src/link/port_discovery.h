#pragma once
// Port discovery: the COM ports present now, in the order the platform
// enumerates them, each with the number read out of its friendly name.
//
// Outside Windows the friendly name is made up as "DESCRIPTION (DEVICE PATH) (COMn)",
// n from the PortRegistry, so the same reading finds the number everywhere.
// Virtual ports come first: symbolic links to terminals that programs on this
// machine place in <runtime folder>/quorvex/ports (see virtualPortFolder()); a
// link's name stands as its description and it is opened by its resolved path,
// so the exclusive lock belongs to the device itself.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace quorvex {

struct PortEntry {
    QByteArray friendlyName; // GBK
    int number = 0;
};

// "COM" ... ")" read with textBetween and textToInt; 0 when there is no designation.
int portNumberFromFriendlyName(const QByteArray &friendlyName);

QList<PortEntry> discoverPorts();

// Tests may stand in for the platform's list of present ports; everything after
// the list runs as usual. An empty function restores the platform's list.
// The source belongs to the calling thread: other threads keep their own.
using PortSource = std::function<QList<PortEntry>()>;
void setPortSource(PortSource source);

// A present port as the platform layer reports it, before numbering.
struct PresentPort {
    QString devicePath;
    QString description;
};

// The folder where programs offer pseudo-terminals as ports.
QString virtualPortFolder();
// The terminals offered there, in the links' name order; dangling links and
// links to anything but a terminal are left out.
QList<PresentPort> virtualPorts();
// Gives each port its number (PortRegistry) and friendly name.
QList<PortEntry> numberPorts(const QList<PresentPort> &ports);

} // namespace quorvex
