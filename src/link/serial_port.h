#pragma once
// SerialPort: the platform's serial device, behind one header. termios on
// POSIX (serial_port_posix.cpp), Win32 overlapped I/O on Windows
// (serial_port_win.cpp). It opens, sets, purges, writes and reads on a thread
// of its own; what a byte means is the SerialPortService's business.
//
// Every call but queuedInput() belongs to the thread that owns the port.
// Callbacks run on the port's reader thread and must not call back into the
// port (post instead); close() stops that thread and waits for it, so no
// callback runs once close() has returned.

#include "link/port_identity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvex {

enum class PortOpenError {
    None,
    NotFound, // absent, or no longer the device that was listed (PortIdentity)
    Busy,     // held by another program (its lock file, exclusive mode, or a sharing refusal)
    NoRights, // this user may not open the device at all
    Settings, // the driver refused a line setting
};

// What an open came to: the closed result, and apart from it the system's own
// error code (errno, GetLastError()) and its text, for a report that names
// the cause. Code 0 and an empty text where no system call failed (a port
// that is not listed, a setting refused before it reached the driver).
struct PortOpenResult {
    PortOpenError error = PortOpenError::None;
    int systemCode = 0;
    std::string systemText;
    explicit operator bool() const { return error == PortOpenError::None; }
};

// The system's text for an error code of its own (strerror, FormatMessage), in UTF-8.
std::string systemErrorText(int code);

struct LineSettings {
    int baudRate = 9600; // bits per second, above 0
    int dataBits = 8;    // 5..8
    int stopBits = 1;    // 1 one, 2 one and a half, 3 two
    int parity = 0;      // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int parityCheck = 1; // 1: check the parity of received bytes (no effect without parity)
};

class SerialPort {
public:
    using BytesArrived = std::function<void(std::string_view bytes)>; // reader thread
    // Reader thread: the device hung up or failed (a pulled adapter, the other
    // end of a pseudo-terminal closed). Reported once; the thread then reads no
    // more, and the port stays open (its descriptor and lock held) until close().
    using DeviceLost = std::function<void()>;

    SerialPort();
    ~SerialPort(); // closes
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    // Opens the device `identity` names for exclusive reading and writing
    // (refused with Busy while another program holds it: its lock file or its
    // exclusive mode; POSIX: port_lock_posix.h),
    // checks that it still is that device before anything reaches it (POSIX:
    // the path first, then the open descriptor), applies `settings` (raw, no
    // flow control, RTS on where there are modem lines, every read and write
    // time-out 1000 ms), empties both driver queues and starts the reader
    // thread. Closes first if open. On failure the port is closed, and
    // lastSystemError() is the failed call's error code.
    PortOpenError open(const PortIdentity &identity, const LineSettings &settings, BytesArrived onBytes,
                       DeviceLost onLost);
    // Stops the reader thread, releases exclusive access (never another
    // holder's) and closes. Harmless when closed.
    void close();
    bool isOpen() const;
    // The error code of the system call that failed the last open(); 0 when
    // none did (a success, or a refusal of this adapter's own).
    int lastSystemError() const;

    // Empties both driver queues (unread input is lost). A BytesArrived call in
    // progress ends first, so every later one carries only bytes that came
    // after the purge.
    void purge();
    // Blocking: writes all of `bytes`, waiting up to `timeoutMs` for the
    // driver to take them. False when closed, on a write error or time-out.
    bool write(std::string_view bytes, int timeoutMs);
    // Any thread: bytes waiting in the driver's input queue that the reader
    // thread has not read yet (FIONREAD / ClearCommError); 0 when closed.
    // No byte may slip between the two: bytes the reader thread has taken out
    // of the driver's queue still count here until BytesArrived has returned
    // for them (POSIX: queuedInput() waits for a read and its hand-over in
    // progress, under the reader's lock, before it asks the driver). The frame
    // collector relies on it: what was read counts either here or, once handed
    // over, in the service's own undelivered bytes.
    int queuedInput() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// POSIX: on SIGINT, SIGTERM and SIGHUP the lock files of every port this
// process holds are removed, as a normal close would, before the signal takes
// its course. A program calls this once at start; a no-op on Windows.
void releasePortLocksOnSignals();

} // namespace quorvex
