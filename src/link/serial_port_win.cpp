#include "link/serial_port.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

// The Win32 adapter: a COM port opened for overlapped I/O, read on a thread of
// its own that sleeps in the kernel until a byte comes.
//
// The reader arms WaitCommEvent(EV_RXCHAR) and, when it fires, reads what
// ClearCommError says is queued. Some drivers (Wine's on a pseudo-terminal,
// measured) complete that wait at once with an event mask of 0, again and
// again, so a loop that re-armed it would keep a core busy between replies.
// After the first completion with mask 0 the reader therefore waits with a
// read of one byte under the port's total read time-out instead, for the rest
// of that open: it returns at the first byte, or empty after the time-out, on
// Windows and Wine alike. A read that finds nothing before the time-out fails
// with ERROR_TIMEOUT under Wine and succeeds empty on Windows; both mean
// "nothing came".
//
// close() stops the reader by an event and cancels its pending request with
// CancelIo from the reader itself; PurgeComm's abort flags would do on Windows,
// but Wine lets a pending read run to its time-out.

namespace quorvex {

namespace {

constexpr DWORD kReadTimeoutMs = 1000;
constexpr DWORD kWriteTimeoutMs = 1000;
constexpr DWORD kReadChunkBytes = 4096;

PortOpenError openErrorOf(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return PortOpenError::Busy;
    default:
        // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME,
        // ERROR_DEV_NOT_EXIST and the like: there is no such port.
        return PortOpenError::NotFound;
    }
}

// The fixed part of every open: raw bytes, no flow control of any kind, RTS
// on, DTR as the driver has it, no end-of-file or event character, errors
// that do not stop the port.
void applyLineSettings(DCB &dcb, const LineSettings &settings)
{
    dcb.BaudRate = DWORD(settings.baudRate);
    dcb.ByteSize = BYTE(settings.dataBits);
    dcb.Parity = BYTE(std::clamp(settings.parity, 0, 4)); // NOPARITY .. SPACEPARITY in that order
    dcb.StopBits = BYTE(std::clamp(settings.stopBits, 1, 3) - 1); // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS
    dcb.fParity = settings.parityCheck ? TRUE : FALSE;
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    dcb.EofChar = 0;
    dcb.EvtChar = 0;
}

} // namespace

struct SerialPort::Impl {
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE stopEvent = nullptr;  // manual reset: set once by close()
    HANDLE writeEvent = nullptr; // the overlapped write's completion
    HANDLE readEvent = nullptr;  // the reader's requests' completion
    std::thread reader;
    BytesArrived onBytes;
    DeviceLost onLost;
    DWORD openError = 0; // GetLastError() of the call that failed the last open

    // Held while the reader takes bytes from the driver and hands them on, and
    // by queuedInput(), purge() and close(): a byte is always either in the
    // driver's queue or handed on, never in between where queuedInput cannot
    // see it.
    mutable std::mutex ioLock;
    // A byte the one-byte wait has taken and not yet handed on (that read
    // cannot run under ioLock: it waits up to the read time-out).
    std::atomic<int> inHand{0};
    // Under ioLock: purge() found the one-byte wait already completed, so the
    // byte it took came before the purge and is not handed on.
    bool takenBeforePurge = false;

    void closeHandles();
    void readLoop();
    // Waits for the pending request on `overlapped`; false when close() came
    // first (the request is then cancelled and finished).
    bool awaitRequest(OVERLAPPED &overlapped);
    // Reads and hands on everything the driver has queued; false on a read error.
    bool drainQueued(OVERLAPPED &overlapped);
    enum class Read { Bytes, Nothing, Stopped, Failed };
    Read readRequest(OVERLAPPED &overlapped, char *buffer, DWORD size, DWORD &got);
};

void SerialPort::Impl::closeHandles()
{
    std::lock_guard hold(ioLock);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    if (stopEvent)
        CloseHandle(stopEvent);
    stopEvent = nullptr;
    if (writeEvent)
        CloseHandle(writeEvent);
    writeEvent = nullptr;
    if (readEvent)
        CloseHandle(readEvent);
    readEvent = nullptr;
}

bool SerialPort::Impl::awaitRequest(OVERLAPPED &overlapped)
{
    const HANDLE waitFor[2] = {overlapped.hEvent, stopEvent};
    const DWORD woke = WaitForMultipleObjects(2, waitFor, FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0)
        return true;
    CancelIo(handle);
    DWORD ignored = 0;
    GetOverlappedResult(handle, &overlapped, &ignored, TRUE);
    return false;
}

SerialPort::Impl::Read SerialPort::Impl::readRequest(OVERLAPPED &overlapped, char *buffer, DWORD size, DWORD &got)
{
    got = 0;
    ResetEvent(overlapped.hEvent);
    if (!ReadFile(handle, buffer, size, &got, &overlapped)) {
        if (GetLastError() != ERROR_IO_PENDING)
            return Read::Failed;
        if (!awaitRequest(overlapped))
            return Read::Stopped;
        if (!GetOverlappedResult(handle, &overlapped, &got, FALSE))
            return GetLastError() == ERROR_TIMEOUT ? Read::Nothing : Read::Failed;
    }
    return got > 0 ? Read::Bytes : Read::Nothing;
}

bool SerialPort::Impl::drainQueued(OVERLAPPED &overlapped)
{
    std::lock_guard hold(ioLock);
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle, &errors, &status))
            return false;
        if (status.cbInQue == 0)
            return true;
        // The bytes are in the queue, so the read completes at once.
        char buffer[kReadChunkBytes];
        DWORD got = 0;
        const Read read = readRequest(overlapped, buffer, std::min<DWORD>(status.cbInQue, kReadChunkBytes), got);
        if (read == Read::Stopped)
            return true; // the loop sees the stop next
        if (read == Read::Failed)
            return false;
        if (got > 0 && onBytes)
            onBytes(std::string_view(buffer, got));
    }
}

void SerialPort::Impl::readLoop()
{
    OVERLAPPED overlapped{};
    overlapped.hEvent = readEvent;
    bool eventsWork = true;
    bool lost = false;
    while (WaitForSingleObject(stopEvent, 0) == WAIT_TIMEOUT) {
        if (!drainQueued(overlapped)) {
            lost = true;
            break;
        }
        if (eventsWork) {
            DWORD mask = 0;
            ResetEvent(overlapped.hEvent);
            if (!WaitCommEvent(handle, &mask, &overlapped)) {
                if (GetLastError() != ERROR_IO_PENDING) {
                    lost = true;
                    break;
                }
                if (!awaitRequest(overlapped))
                    break;
                DWORD ignored = 0;
                if (!GetOverlappedResult(handle, &overlapped, &ignored, FALSE) &&
                    GetLastError() != ERROR_OPERATION_ABORTED) {
                    lost = true;
                    break;
                }
            }
            if (mask == 0)
                eventsWork = false;
            continue;
        }
        {
            // From here on, a completed request seen by purge() took its byte before the purge.
            std::lock_guard hold(ioLock);
            ResetEvent(overlapped.hEvent);
            takenBeforePurge = false;
        }
        char byte = 0;
        DWORD got = 0;
        const Read read = readRequest(overlapped, &byte, 1, got);
        if (read == Read::Stopped)
            break;
        if (read == Read::Failed) {
            lost = true;
            break;
        }
        if (read == Read::Bytes) {
            inHand = 1;
            std::lock_guard hold(ioLock);
            if (onBytes && !takenBeforePurge)
                onBytes(std::string_view(&byte, 1));
            inHand = 0;
        }
    }
    if (lost && onLost)
        onLost();
}

SerialPort::SerialPort() : impl_(std::make_unique<Impl>()) {}

SerialPort::~SerialPort() { close(); }

PortOpenError SerialPort::open(const PortIdentity &identity, const LineSettings &settings, BytesArrived onBytes,
                               DeviceLost onLost)
{
    close();
    Impl &d = *impl_;
    d.openError = 0;
    // No sharing: a port another program holds is refused (ERROR_ACCESS_DENIED).
    const HANDLE handle = CreateFileA(identity.devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        d.openError = GetLastError();
        return openErrorOf(d.openError);
    }
    {
        std::lock_guard hold(d.ioLock);
        d.handle = handle;
    }

    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = kReadTimeoutMs;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    bool set = SetCommTimeouts(handle, &timeouts) && SetCommMask(handle, EV_RXCHAR) && GetCommState(handle, &dcb);
    if (set) {
        applyLineSettings(dcb, settings);
        set = SetCommState(handle, &dcb);
    }
    if (!set)
        d.openError = GetLastError();
    d.stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    d.writeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    d.readEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (set && (!d.stopEvent || !d.writeEvent || !d.readEvent))
        d.openError = GetLastError();
    if (!set || !d.stopEvent || !d.writeEvent || !d.readEvent) {
        d.closeHandles();
        return PortOpenError::Settings;
    }
    PurgeComm(handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);

    d.onBytes = std::move(onBytes);
    d.onLost = std::move(onLost);
    d.inHand = 0;
    try {
        d.reader = std::thread([&d] { d.readLoop(); });
    } catch (const std::system_error &error) {
        d.openError = DWORD(error.code().value());
        d.closeHandles();
        return PortOpenError::Settings;
    }
    return PortOpenError::None;
}

void SerialPort::close()
{
    Impl &d = *impl_;
    if (d.reader.joinable()) {
        SetEvent(d.stopEvent);
        d.reader.join();
    }
    d.closeHandles();
    d.onBytes = nullptr;
    d.onLost = nullptr;
    d.inHand = 0;
}

int SerialPort::lastSystemError() const { return int(impl_->openError); }

std::string systemErrorText(int code)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string utf8;
    if (length > 0) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
        utf8.resize(std::size_t(bytes > 0 ? bytes : 0));
        if (bytes > 0)
            WideCharToMultiByte(CP_UTF8, 0, text, int(length), utf8.data(), bytes, nullptr, nullptr);
    }
    if (text)
        LocalFree(text);
    // The system's text ends in a line break.
    while (!utf8.empty() && (utf8.back() == '\r' || utf8.back() == '\n' || utf8.back() == ' '))
        utf8.pop_back();
    return utf8.empty() ? "error " + std::to_string(code) : utf8;
}

bool SerialPort::isOpen() const
{
    std::lock_guard hold(impl_->ioLock);
    return impl_->handle != INVALID_HANDLE_VALUE;
}

void SerialPort::purge()
{
    Impl &d = *impl_;
    std::lock_guard hold(d.ioLock);
    // Clear only: an abort would also end the reader's pending wait.
    if (d.handle == INVALID_HANDLE_VALUE)
        return;
    PurgeComm(d.handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    if (d.inHand || WaitForSingleObject(d.readEvent, 0) == WAIT_OBJECT_0)
        d.takenBeforePurge = true;
}

bool SerialPort::write(std::string_view bytes, int timeoutMs)
{
    Impl &d = *impl_;
    if (d.handle == INVALID_HANDLE_VALUE)
        return false;
    if (bytes.empty())
        return true;
    OVERLAPPED overlapped{};
    overlapped.hEvent = d.writeEvent;
    ResetEvent(d.writeEvent);
    DWORD written = 0;
    // An overlapped write may also complete at once (Wine's does); only a
    // pending one has a result to wait for.
    if (!WriteFile(d.handle, bytes.data(), DWORD(bytes.size()), &written, &overlapped)) {
        if (GetLastError() != ERROR_IO_PENDING)
            return false;
        if (WaitForSingleObject(d.writeEvent, DWORD(std::max(timeoutMs, 0))) != WAIT_OBJECT_0) {
            CancelIo(d.handle);
            GetOverlappedResult(d.handle, &overlapped, &written, TRUE);
            return false;
        }
        if (!GetOverlappedResult(d.handle, &overlapped, &written, FALSE))
            return false;
    }
    return written == bytes.size();
}

int SerialPort::queuedInput() const
{
    Impl &d = *impl_;
    std::lock_guard hold(d.ioLock);
    if (d.handle == INVALID_HANDLE_VALUE)
        return 0;
    DWORD errors = 0;
    COMSTAT status{};
    const int queued = ClearCommError(d.handle, &errors, &status) ? int(status.cbInQue) : 0;
    return queued + d.inHand;
}

// Windows has no lock files to leave behind.
void releasePortLocksOnSignals() {}

} // namespace quorvex
