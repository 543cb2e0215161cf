#include "link/serial_port_service.h"

#include "link/device_rights.h"
#include "link/port_registry.h"
#include "link/session_events.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvex {

// Shared by the service, its port's reader thread and the deliveries posted to
// the session's thread, so that none of them needs the others to be alive.
struct SerialPortService::Reception : std::enable_shared_from_this<Reception> {
    explicit Reception(SerialPortService *owner) : service(owner), events(SessionEvents::ofThisThread()) {}

    // Session thread only: the service, or null once it has been destroyed.
    SerialPortService *service;
    SessionEvents &events;

    // The reader thread's bytes and the loss of the device, each posted to the
    // session's thread with the generation it was read in.
    void arrived(std::string_view bytes)
    {
        const auto at = std::chrono::steady_clock::now();
        std::lock_guard hold(lock);
        undelivered += bytes.size();
        const std::uint64_t readIn = generation;
        events.post([self = shared_from_this(), readIn, text = std::string(bytes), at] {
            SerialPortService::deliver(self, readIn, text, at);
        });
    }
    void lost()
    {
        std::lock_guard hold(lock);
        const std::uint64_t readIn = generation;
        events.post([self = shared_from_this(), readIn] {
            // The first report closes the port; the next command meets the loss at its reopen.
            if (self->service && self->currentGeneration() == readIn)
                self->service->close();
        });
    }

    std::uint64_t currentGeneration()
    {
        std::lock_guard hold(lock);
        return generation;
    }

    mutable std::mutex lock;
    // Under lock. The generation moves on at every close and every purge; bytes
    // read in an older one are dropped when their delivery comes. `undelivered`
    // counts the bytes of the current generation that were read and not yet
    // announced (a byte counts until its handler has returned).
    std::uint64_t generation = 0;
    std::size_t undelivered = 0;
};

SerialPortService::SerialPortService() : reception_(std::make_shared<Reception>(this)) {}

SerialPortService::~SerialPortService()
{
    close();
    // Deliveries still queued find no service and do nothing.
    reception_->service = nullptr;
}

void SerialPortService::setPortNumber(int number) { portNumber_ = std::max(number, 1); }
void SerialPortService::setBaudRate(int bitsPerSecond) { settings_.baudRate = std::max(bitsPerSecond, 0); }
void SerialPortService::setDataBits(int bits) { settings_.dataBits = bits; }
void SerialPortService::setStopBits(int code) { settings_.stopBits = std::clamp(code, 1, 3); }
void SerialPortService::setParity(int code) { settings_.parity = std::clamp(code, 0, 4); }
void SerialPortService::setParityCheck(int on) { settings_.parityCheck = on; }

std::string SerialPortService::devicePath() const { return PortRegistry::devicePathFor(portNumber_); }

PortOpenResult SerialPortService::open()
{
    close();
    lastOpen_ = {};
    // The port is the device that was listed under its number, not whatever has
    // its path now: a device that is gone or was replaced is an absent port (the
    // adapter checks the path, then the open descriptor, before a byte reaches it).
    const std::optional<PortIdentity> identity = PortRegistry::identityFor(portNumber_);
    if (!identity) {
        lastOpen_.error = PortOpenError::NotFound;
        return lastOpen_;
    }
    // Speed 0 would hang the line up rather than set it.
    if (settings_.baudRate <= 0 || settings_.dataBits < 5 || settings_.dataBits > 8) {
        lastOpen_.error = PortOpenError::Settings;
        return lastOpen_;
    }
    const std::shared_ptr<Reception> reception = reception_;
    PortOpenError error = port_.open(
        *identity, settings_, [reception](std::string_view bytes) { reception->arrived(bytes); },
        [reception] { reception->lost(); });
    // A held port and a forbidden one look alike to the platform; the device
    // file's own rights tell them apart.
    if (error == PortOpenError::Busy || error == PortOpenError::NoRights)
        error = lacksRightsToOpen(identity->devicePath) ? PortOpenError::NoRights : PortOpenError::Busy;
    lastOpen_.error = error;
    if (error != PortOpenError::None && port_.lastSystemError() != 0) {
        lastOpen_.systemCode = port_.lastSystemError();
        lastOpen_.systemText = systemErrorText(lastOpen_.systemCode);
    }
    return lastOpen_;
}

void SerialPortService::close()
{
    // The reader thread has stopped once the port is closed; what it posted is dropped.
    port_.close();
    dropUndelivered();
}

bool SerialPortService::isOpen() const { return port_.isOpen(); }

bool SerialPortService::send(std::string_view bytes)
{
    if (!port_.isOpen())
        return false;
    if (bytes.empty())
        return true;
    // Unread input is lost, also what was read but not yet announced: nothing
    // that came before the line can be taken for its reply.
    port_.purge();
    dropUndelivered();
    return port_.write(bytes, kWriteTimeoutMs);
}

bool SerialPortService::inputPending() const
{
    // The driver's queue first: a byte the reader takes out of it meanwhile has
    // been counted as undelivered by the time queuedInput() returns, so asked in
    // this order no byte is in neither place.
    if (port_.queuedInput() > 0)
        return true;
    std::lock_guard hold(reception_->lock);
    return reception_->undelivered > 0;
}

void SerialPortService::dropUndelivered()
{
    std::lock_guard hold(reception_->lock);
    ++reception_->generation;
    reception_->undelivered = 0;
}

void SerialPortService::deliver(const std::shared_ptr<Reception> &reception, std::uint64_t generation,
                                const std::string &bytes, std::chrono::steady_clock::time_point arrivedAt)
{
    for (const char byte : bytes) {
        // A handler may close the port or end the service; what is left of this read is then dropped.
        SerialPortService *service = reception->service;
        if (!service || reception->currentGeneration() != generation)
            return;
        service->byteArrivedAt_ = arrivedAt;
        if (service->onByte)
            service->onByte(static_cast<unsigned char>(byte));
        std::lock_guard hold(reception->lock);
        if (reception->generation == generation && reception->undelivered > 0)
            --reception->undelivered;
    }
}

} // namespace quorvex
