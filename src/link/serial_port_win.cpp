#include "link/serial_port.h"

#include "text/wide_text.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

// The Win32 adapter: a COM port opened for overlapped I/O, read on a thread of
// its own that sleeps in the kernel until a byte comes.
//
// The reader arms WaitCommEvent(EV_RXCHAR) and, when it fires, reads what
// ClearCommError says is queued. A driver may signal EV_RXCHAR before its
// queue count shows the byte: when that drain finds nothing, the reader reads
// once more (one byte, under the total time-out, below) before it arms the
// wait again, so no byte waits for the next one. Some drivers (Wine's on a
// pseudo-terminal, measured) complete that wait at once with an event mask of
// 0, again and again, so a loop that re-armed it would keep a core busy
// between replies. After the first completion with mask 0 the reader therefore
// waits with a read of one byte under the port's total read time-out instead,
// for the rest of that open: it returns at the first byte, or empty after the
// time-out, on Windows and Wine alike. A read that finds nothing before the
// time-out fails with ERROR_TIMEOUT under Wine and succeeds empty on Windows;
// both mean "nothing came".
//
// close() stops the reader by an event and cancels its pending request with
// CancelIo from the reader itself; PurgeComm's abort flags would do on Windows,
// but Wine lets a pending read run to its time-out. A driver that never
// completes a cancelled request (a pulled adapter's, seen on real drivers)
// would hold the reader, and close() with it, for good: close() waits for the
// reader about a second, then abandons that open to it (its handle stays open
// and its state alive until the request ends, if ever), and no callback runs
// after close() has returned. A write's cancelled request is bounded alike.
// Each open has a state of its own (PortState), so an abandoned one is never
// reused.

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

// One open's state, shared by the port and its reader thread: the reader
// keeps it alive after an abandoning close().
struct PortState {
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE stopEvent = nullptr;   // manual reset: set once by close()
    HANDLE writeEvent = nullptr;  // the overlapped write's completion
    HANDLE readEvent = nullptr;   // the reader's requests' completion
    HANDLE readerDone = nullptr;  // manual reset: set by the reader as it ends
    SerialPort::BytesArrived onBytes;
    SerialPort::DeviceLost onLost;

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

    // Held around every callback; once close() has set `abandoned` under it,
    // none runs again. Never held while a request is pending.
    std::mutex callbackLock;
    bool abandoned = false;

    // The owner's write request, here so that a cancelled one the driver never
    // completes still has its OVERLAPPED when it does.
    OVERLAPPED writeOverlapped{};
    bool writeStuck = false; // owner thread: such a write is pending; no more writes

    PortState() = default;
    PortState(const PortState &) = delete;
    PortState &operator=(const PortState &) = delete;
    ~PortState() { closeHandles(); }

    void closeHandles();
    void readLoop();
    void handOn(std::string_view bytes);
    // Waits for the pending request on `overlapped`; false when close() came
    // first (the request is then cancelled and finished).
    bool awaitRequest(OVERLAPPED &overlapped);
    // Reads and hands on everything the driver has queued: how many bytes; -1
    // on a read error.
    long drainQueued(OVERLAPPED &overlapped);
    enum class Read { Bytes, Nothing, Stopped, Failed };
    Read readRequest(OVERLAPPED &overlapped, char *buffer, DWORD size, DWORD &got);
};

struct SerialPort::Impl {
    // The open port's state, or null. Swapped by the owner thread under
    // portLock, so that queuedInput() on another thread sees one or the other.
    mutable std::mutex portLock;
    std::shared_ptr<PortState> port;
    std::thread reader;
    DWORD openError = 0; // the last open's failed call, 0 if none failed

    std::shared_ptr<PortState> current() const
    {
        std::lock_guard hold(portLock);
        return port;
    }
};

namespace {

// How long close() waits for the reader to end after its request was
// cancelled, and write() for a cancelled write.
constexpr DWORD kCancelWaitMs = 1000;

} // namespace

void PortState::closeHandles()
{
    std::lock_guard hold(ioLock);
    for (HANDLE *h : {&stopEvent, &writeEvent, &readEvent, &readerDone}) {
        if (*h)
            CloseHandle(*h);
        *h = nullptr;
    }
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

void PortState::handOn(std::string_view bytes)
{
    std::lock_guard hold(callbackLock);
    if (!abandoned && onBytes)
        onBytes(bytes);
}

bool PortState::awaitRequest(OVERLAPPED &overlapped)
{
    const HANDLE waitFor[2] = {overlapped.hEvent, stopEvent};
    const DWORD woke = WaitForMultipleObjects(2, waitFor, FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0)
        return true;
    CancelIo(handle);
    // Unbounded: the request's buffer and OVERLAPPED are on this thread's
    // stack. close() does not wait for it beyond kCancelWaitMs.
    DWORD ignored = 0;
    GetOverlappedResult(handle, &overlapped, &ignored, TRUE);
    return false;
}

PortState::Read PortState::readRequest(OVERLAPPED &overlapped, char *buffer, DWORD size, DWORD &got)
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

long PortState::drainQueued(OVERLAPPED &overlapped)
{
    std::lock_guard hold(ioLock);
    long drained = 0;
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle, &errors, &status))
            return -1;
        if (status.cbInQue == 0)
            return drained;
        // The bytes are in the queue, so the read completes at once.
        char buffer[kReadChunkBytes];
        DWORD got = 0;
        const Read read = readRequest(overlapped, buffer, std::min<DWORD>(status.cbInQue, kReadChunkBytes), got);
        if (read == Read::Stopped)
            return drained; // the loop sees the stop next
        if (read == Read::Failed)
            return -1;
        if (got > 0)
            handOn(std::string_view(buffer, got));
        drained += long(got);
    }
}

void PortState::readLoop()
{
    OVERLAPPED overlapped{};
    overlapped.hEvent = readEvent;
    bool eventsWork = true;
    bool signalled = false; // the last wait completed with EV_RXCHAR
    bool lost = false;
    while (WaitForSingleObject(stopEvent, 0) == WAIT_TIMEOUT) {
        const long drained = drainQueued(overlapped);
        if (drained < 0) {
            lost = true;
            break;
        }
        // EV_RXCHAR with nothing queued yet: the byte is on its way into the
        // queue, and the event for it has been spent; read once more first.
        const bool readOnce = !eventsWork || (signalled && drained == 0);
        signalled = false;
        if (!readOnce) {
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
            signalled = (mask & EV_RXCHAR) != 0;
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
            if (!takenBeforePurge)
                handOn(std::string_view(&byte, 1));
            inHand = 0;
        }
    }
    if (lost) {
        std::lock_guard hold(callbackLock);
        if (!abandoned && onLost)
            onLost();
    }
}

SerialPort::SerialPort() : impl_(std::make_unique<Impl>()) {}

SerialPort::~SerialPort() { close(); }

PortOpenError SerialPort::open(const PortIdentity &identity, const LineSettings &settings, BytesArrived onBytes,
                               DeviceLost onLost)
{
    close();
    impl_->openError = 0;
    // No sharing: a port another program holds is refused (ERROR_ACCESS_DENIED).
    const HANDLE handle = CreateFileA(identity.devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        impl_->openError = GetLastError();
        return openErrorOf(impl_->openError);
    }
    const auto state = std::make_shared<PortState>();
    PortState &d = *state;
    d.handle = handle;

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
        impl_->openError = GetLastError();
    d.stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    d.writeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    d.readEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    d.readerDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const bool events = d.stopEvent && d.writeEvent && d.readEvent && d.readerDone;
    if (set && !events)
        impl_->openError = GetLastError();
    if (!set || !events)
        return PortOpenError::Settings; // the state closes what was opened
    PurgeComm(handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);

    d.onBytes = std::move(onBytes);
    d.onLost = std::move(onLost);
    try {
        impl_->reader = std::thread([state] {
            state->readLoop();
            SetEvent(state->readerDone);
        });
    } catch (const std::system_error &error) {
        impl_->openError = DWORD(error.code().value());
        return PortOpenError::Settings;
    }
    std::lock_guard hold(impl_->portLock);
    impl_->port = state;
    return PortOpenError::None;
}

void SerialPort::close()
{
    Impl &d = *impl_;
    std::shared_ptr<PortState> port;
    {
        std::lock_guard hold(d.portLock);
        port = std::move(d.port);
    }
    if (d.reader.joinable()) {
        SetEvent(port->stopEvent);
        if (WaitForSingleObject(port->readerDone, kCancelWaitMs) == WAIT_OBJECT_0) {
            d.reader.join();
        } else {
            // The driver keeps the cancelled request: the reader and this
            // open stay with it, and hand on nothing more.
            std::lock_guard hold(port->callbackLock);
            port->abandoned = true;
            d.reader.detach();
            return;
        }
    }
    if (port && port->writeStuck) {
        // A write the driver keeps: its OVERLAPPED must outlive it, and the
        // handle stays open with it (left to the system at exit).
        new std::shared_ptr<PortState>(std::move(port));
    }
}

int SerialPort::lastSystemError() const { return int(impl_->openError); }

std::string systemErrorText(int code)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string utf8 = length > 0 ? utf8FromWide(std::wstring_view(text, length)) : std::string();
    if (text)
        LocalFree(text);
    // The system's text ends in a line break.
    while (!utf8.empty() && (utf8.back() == '\r' || utf8.back() == '\n' || utf8.back() == ' '))
        utf8.pop_back();
    return utf8.empty() ? "error " + std::to_string(code) : utf8;
}

bool SerialPort::isOpen() const { return impl_->current() != nullptr; }

void SerialPort::purge()
{
    const std::shared_ptr<PortState> port = impl_->current();
    if (!port)
        return;
    PortState &d = *port;
    std::lock_guard hold(d.ioLock);
    // Clear only: an abort would also end the reader's pending wait.
    PurgeComm(d.handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    if (d.inHand || WaitForSingleObject(d.readEvent, 0) == WAIT_OBJECT_0)
        d.takenBeforePurge = true;
}

bool SerialPort::write(std::string_view bytes, int timeoutMs)
{
    const std::shared_ptr<PortState> port = impl_->current();
    if (!port || port->writeStuck)
        return false;
    if (bytes.empty())
        return true;
    PortState &d = *port;
    OVERLAPPED &overlapped = d.writeOverlapped;
    overlapped = OVERLAPPED{};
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
            if (WaitForSingleObject(d.writeEvent, kCancelWaitMs) != WAIT_OBJECT_0)
                d.writeStuck = true; // the driver keeps the request; close() leaves it the state
            else
                GetOverlappedResult(d.handle, &overlapped, &written, FALSE);
            return false;
        }
        if (!GetOverlappedResult(d.handle, &overlapped, &written, FALSE))
            return false;
    }
    return written == bytes.size();
}

int SerialPort::queuedInput() const
{
    const std::shared_ptr<PortState> port = impl_->current();
    if (!port)
        return 0;
    PortState &d = *port;
    std::lock_guard hold(d.ioLock);
    DWORD errors = 0;
    COMSTAT status{};
    const int queued = ClearCommError(d.handle, &errors, &status) ? int(status.cbInQue) : 0;
    return queued + d.inHand;
}

// Windows has no lock files to leave behind.
void releasePortLocksOnSignals() {}

} // namespace quorvex
