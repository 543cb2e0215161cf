#pragma once
// SerialPortService: the PC serial port through which the system reaches the
// device (the window's port component "端口"). Owns its SerialPort. Settings
// take effect at the next open(); every open is raw, without flow control,
// RTS on where there are modem lines, DTR as the driver has it.
//
// The reader thread posts received bytes to the thread that made the service,
// which announces them one at a time through onByte whenever it dispatches
// its SessionEvents (its event loop, pumpWait). A device that hangs up closes
// the port once that news is dispatched; the next command meets the loss at
// its reopen. Use and destroy the service on that thread. A port number names
// "\\.\COMn" on Windows, elsewhere the identity PortRegistry listed under it.

#include "link/serial_port.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvex {

constexpr int kWriteTimeoutMs = 1000;

class SerialPortService {
public:
    SerialPortService(); // announces its bytes on the calling thread
    ~SerialPortService();
    SerialPortService(const SerialPortService &) = delete;
    SerialPortService &operator=(const SerialPortService &) = delete;

    void setPortNumber(int number);  // below 1 stored as 1
    void setBaudRate(int bitsPerSecond); // below 0 stored as 0
    void setDataBits(int bits);
    void setStopBits(int code);      // 1 one, 2 one and a half, 3 two; clamped to 1..3
    void setParity(int code);        // 0 none, 1 odd, 2 even, 3 mark, 4 space; clamped to 0..4
    void setParityCheck(int on);
    int portNumber() const { return portNumber_; }
    int baudRate() const { return settings_.baudRate; }
    int dataBits() const { return settings_.dataBits; }
    int stopBits() const { return settings_.stopBits; }
    int parity() const { return settings_.parity; }
    int parityCheck() const { return settings_.parityCheck; }

    // The device that portNumber names now.
    std::string devicePath() const;

    // Opens portNumber's device for exclusive reading and writing with the stored
    // settings, closing it first if open. Fails (port closed) when the device is
    // absent, held by another program, or refuses a setting. Outside Windows the
    // device must still be the one listed under the number (PortIdentity): one
    // that has gone or was replaced counts as absent, and is checked on the open
    // descriptor before anything reaches it. On success both driver queues are
    // emptied and reception starts. The result is also kept as lastOpen().
    PortOpenResult open();
    // Ends reception and closes; bytes not yet announced are dropped. Harmless when closed.
    void close();
    bool isOpen() const;
    // Blocking: false at once when closed, true at once for an empty text. Empties
    // both queues (unread input is lost, and so are bytes read but not yet
    // announced), writes the bytes and waits up to 1000 ms until the driver has
    // taken them all.
    bool send(std::string_view bytes);

    // What the last open() came to, and why it failed.
    const PortOpenResult &lastOpen() const { return lastOpen_; }
    PortOpenError lastOpenError() const { return lastOpen_.error; }
    // True when the last open() failed because this process may not open the
    // device at all (on Linux, as a rule, a user outside the `dialout` group).
    // Always false on Windows, where a refused COM port is a held one.
    bool lastOpenLackedRights() const { return lastOpen_.error == PortOpenError::NoRights; }

    // Any thread: whether bytes have arrived that onByte has not been given yet,
    // in the driver's queue or on their way to the session's thread. A byte
    // counts until its onByte handler has returned. The frame collector looks
    // here once more before it ends a frame on silence, so a reply is never cut
    // because this process was slow to read it.
    bool inputPending() const;

    // The handler of each received byte (0..255), on the session's thread.
    std::function<void(int value)> onByte;
    // While onByte runs: when the port's reader thread read that byte, on the
    // steady clock (the bytes of one read share it). Silence is timed by it.
    std::chrono::steady_clock::time_point byteArrivedAt() const { return byteArrivedAt_; }

    struct Reception; // what the reader thread and the posted deliveries share

private:
    static void deliver(const std::shared_ptr<Reception> &reception, std::uint64_t generation,
                        const std::string &bytes, std::chrono::steady_clock::time_point arrivedAt);
    // The reception of what was read so far ends: posted bytes not yet announced are dropped.
    void dropUndelivered();

    SerialPort port_;
    int portNumber_ = 1;
    LineSettings settings_ {0, 8, 1, 0, 0};
    std::shared_ptr<Reception> reception_;
    std::chrono::steady_clock::time_point byteArrivedAt_ {};
    PortOpenResult lastOpen_;
};

} // namespace quorvex
