#pragma once
// Port discovery: the COM ports present now, in the order the platform
// enumerates them, each with the number read out of its friendly name.
//
// Outside Windows the friendly name is made up as "DESCRIPTION (DEVICE PATH) (COMn)",
// n from the PortRegistry, so the same reading finds the number everywhere.
// Virtual ports come first: symbolic links to terminals that programs on this
// machine place in <runtime folder>/quorvex/ports (see virtualPortFolder()); a
// link's name stands as its description and it is opened by its resolved path,
// so the exclusive lock belongs to the device itself. Each listed port is
// remembered by its device (PortIdentity), which every open checks again.

#include "link/port_identity.h"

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
    PortIdentity identity; // what the port is, checked at every open
};

// The folder where programs offer pseudo-terminals as ports.
QString virtualPortFolder();
// The live terminals offered there, in the links' byte order. Left out: dangling
// links and links to anything but a terminal; a terminal made after its link
// (the link's program died and a stranger got the number); a terminal whose
// owner is not the folder's owner; a terminal already listed under an earlier name.
QList<PresentPort> virtualPorts();
// A link's name (bytes in any encoding) as shown: UTF-8 when it is valid UTF-8,
// else GBK when it is valid GBK, else UTF-8 with U+FFFD for what cannot be read.
QString linkNameText(const QByteArray &name);
// Gives each port its number (PortRegistry) and friendly name.
QList<PortEntry> numberPorts(const QList<PresentPort> &ports);

} // namespace quorvex
