/*
 * Gives the serial port and link state their starting values once the window is created, and stops
 * the receive collectors when it goes.
 */
#include "shell/startup.h"

namespace quorvex {

void onWindowCreated(Context &ctx)
{
    SerialPortService &port = ctx.port();
    port.setBaudRate(kStartBaudRate);
    port.setParity(0);
    port.setDataBits(8);
    port.setStopBits(1);
    port.setParityCheck(1);
    ctx.link.silenceLimit = kSilenceLimitTicks;
    ctx.link.collectorThread.reset();
    ctx.link.connected = 0;
}

void onWindowDestroying(Context &, ReceiveFraming &framing) { framing.stopCollectors(); }

} // namespace quorvex
