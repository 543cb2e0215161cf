#include "protocol/device_link.h"

namespace quorvex {

DeviceLink::DeviceLink(ExchangeSurface &surface)
    : surface_(surface), framing_(state_, [this](const QByteArray &frame) { surface_.showReply(frame); })
{
    QObject::connect(&port_, &SerialPortService::onByte, &framing_, &ReceiveFraming::onSerialByte);
}

DeviceLink::~DeviceLink() { framing_.stopCollectors(); }

void DeviceLink::applyStartUpSettings()
{
    port_.setBaudRate(kStartBaudRate);
    port_.setParity(0);
    port_.setDataBits(8);
    port_.setStopBits(1);
    port_.setParityCheck(1);
    state_.silenceLimit = kSilenceLimitTicks;
    state_.collectorThread.reset();
    state_.connected = 0;
}

void DeviceLink::markDisconnected()
{
    port_.close();
    state_.connected = 0;
    surface_.linkDropped();
}

} // namespace quorvex
