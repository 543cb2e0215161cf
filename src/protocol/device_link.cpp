#include "protocol/device_link.h"

namespace quorvex {

DeviceLink::DeviceLink(ExchangeSurface &surface, SilenceWait silenceWait)
    : surface_(surface),
      framing_(
          state_, [this](const std::string &frame) { surface_.showReply(frame); },
          [this] { return port_.inputPending(); }, silenceWait)
{
    // Silence is timed by when each byte came off the line, not by when this
    // thread got round to it.
    port_.onByte = [this](int value) { framing_.onSerialByte(value, port_.byteArrivedAt()); };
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
