#pragma once
// Connect and disconnect. The device enters settings mode only in the first
// 5 seconds after power-on and stays there until it gets the working line; the
// connect button toggles that link. The read, set and send buttons connect
// first through ensureConnected when no link is up.
//
// Link states: Disconnected (connected 0, "连接", buttons enabled), Connecting
// (1, "连接中", disabled), Connected (1, "断开", enabled), Disconnecting
// (0, "断开", disabled).

#include "commands/context.h"

namespace quorvex {

void onConnectClicked(Context &ctx);
// Runs the connect procedure when connected is 0; the caller tests connected afterwards.
void ensureConnected(Context &ctx);
// The connect procedure (connectLink) with the action buttons disabled, the
// connect button's captions, and a message when it fails.
void connectDevice(Context &ctx);
// The working line, whatever comes back; the click handler then drops the link.
void disconnectDevice(Context &ctx);

} // namespace quorvex
