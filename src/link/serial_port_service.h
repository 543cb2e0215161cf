#pragma once
// SerialPortService: the PC serial port through which the system reaches the
// device (the window's port component). Owns its QSerialPort by value.
//
// Settings are stored and take effect at the next open(); storing one while the
// port is open changes nothing until then. Fixed for every open: raw transfer,
// no flow control, RTS on where the device has modem lines (a pseudo-terminal
// has none and still opens), DTR as the driver has it. The parity check setting
// is stored only: the platform layer offers no separate switch for it, and the
// device link runs without parity.
//
// Received bytes are announced one at a time through onByte, in arrival order,
// on the thread that owns the service (the UI thread), whenever it dispatches
// events: in its event loop or inside pumpWait.
//
// Device paths: on Windows "\\.\COMn"; elsewhere the PortRegistry maps the
// number to the identity of a listed device (an absent mapping makes open() fail).

#include <QList>
#include <QObject>
#include <QSerialPort>

namespace quorvex {

// Whether a process may open a device file for reading and writing, by the
// file's own access rights: `mode` its permission bits, `ownerUid`/`ownerGid`
// its owner; `uid` the process's effective user, `groups` its effective group
// and supplementary groups. As the kernel decides: root may always; otherwise
// the owner's bits count for the owner, the group's bits for a member of the
// file's group, the others' bits for everyone else (the first class that
// matches decides, even when a later one would allow more).
bool mayReadAndWrite(unsigned mode, unsigned ownerUid, unsigned ownerGid, unsigned uid,
                     const QList<unsigned> &groups);

class SerialPortService : public QObject {
    Q_OBJECT
public:
    explicit SerialPortService(QObject *parent = nullptr);
    ~SerialPortService() override;

    void setPortNumber(int number);  // below 1 stored as 1
    void setBaudRate(int bitsPerSecond); // below 0 stored as 0
    void setDataBits(int bits);
    void setStopBits(int code);      // 1 one, 2 one and a half, 3 two; clamped to 1..3
    void setParity(int code);        // 0 none, 1 odd, 2 even, 3 mark, 4 space; clamped to 0..4
    void setParityCheck(int on);
    int portNumber() const { return portNumber_; }
    int baudRate() const { return baudRate_; }
    int dataBits() const { return dataBits_; }
    int stopBits() const { return stopBits_; }
    int parity() const { return parity_; }
    int parityCheck() const { return parityCheck_; }

    // The device that portNumber names now.
    QString devicePath() const;

    // Opens portNumber's device for exclusive reading and writing with the stored
    // settings, closing it first if open. False (port closed) when the device is
    // absent, held by another program, or refuses a setting. Outside Windows the
    // device must still be the one listed under the number (PortIdentity): one
    // that has gone or was replaced (a terminal that took a freed number, a
    // virtual port's link that no longer resolves to it) counts as absent, and
    // is checked on the open descriptor before anything reaches it. On success
    // both driver queues are emptied and reception starts.
    bool open();
    // Ends reception and closes; bytes not yet announced are dropped. Harmless when closed.
    void close();
    bool isOpen() const { return port_.isOpen(); }
    // Blocking: false at once when closed, true at once for an empty text. Empties
    // both queues (unread input is lost), writes the bytes and waits up to 1000 ms
    // until the driver has taken them all.
    bool send(const QByteArray &bytes);

    // Why the last open() failed, as the platform layer reported it.
    QSerialPort::SerialPortError lastOpenError() const { return lastOpenError_; }
    // True when the last open() failed because this process may not open the
    // device at all (on Linux, as a rule, a user outside the `dialout` group).
    // The platform layer reports that and a port held by another program alike
    // as a permission error; only the device file's own access rights tell them
    // apart. Always false on Windows, where a refused COM port is a held one.
    bool lastOpenLackedRights() const { return lastOpenLackedRights_; }

signals:
    void onByte(int value);

private:
    void readAvailable();
    void handleError(QSerialPort::SerialPortError error);
    bool applySettings();

    QSerialPort port_;
    int portNumber_ = 1;
    int baudRate_ = 0;
    int dataBits_ = 8;
    int stopBits_ = 1;
    int parity_ = 0;
    int parityCheck_ = 0;
    quint64 openGeneration_ = 0; // bumps on every close, so a read in progress stops announcing
    QSerialPort::SerialPortError lastOpenError_ = QSerialPort::NoError;
    bool lastOpenLackedRights_ = false;
};

constexpr int kWriteTimeoutMs = 1000;

} // namespace quorvex
