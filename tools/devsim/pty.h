#pragma once
// The device end of a pseudo-terminal pair: the simulator and the tests stand
// behind it, the tool opens the terminal end (`terminalPath`) as its serial port.
//
// A pseudo-terminal carries bytes only: no baud rate, parity or modem lines.
// While nobody holds the terminal end, reads on the device end fail with EIO
// and poll() reports a hang-up; the pair stays usable and resumes when the
// terminal end is opened again.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvex::devsim {

class Pty {
public:
    Pty();   // opens a new pair; isValid() tells whether that worked
    ~Pty();  // closes the device end (the terminal end sees a hang-up)
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool isValid() const { return deviceFd_ >= 0; }
    int deviceFd() const { return deviceFd_; }
    std::string terminalPath() const { return terminalPath_; }

    // Writes all bytes on the device end; false when the device end is closed or fails.
    bool write(std::string_view bytes);
    // Writes what the terminal end's queue takes now, without waiting: the count
    // written (0 when the queue is full), or -1 when the device end is closed or fails.
    std::ptrdiff_t nonblockingWrite(std::string_view bytes);
    // Reads what the terminal end sent within `timeoutMs` (0: only what is there now).
    std::string read(int timeoutMs);
    // Closes the device end now, as a pulled USB adapter would. The terminal's
    // path disappears; its number stays taken until this object is destroyed.
    void closeDeviceEnd();

private:
    int deviceFd_ = -1;
    int reservedTerminalFd_ = -1; // after closeDeviceEnd: keeps the terminal's number from reuse
    std::string terminalPath_;
};

} // namespace quorvex::devsim
