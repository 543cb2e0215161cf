#pragma once
// The window's created and will-be-destroyed handlers.

#include "commands/context.h"

namespace quorvex {

// The serial start-up settings (9600 8N1) and the start values of LinkState.
// Opens nothing: the port stays closed until the first connect.
void onWindowCreated(Context &ctx);
// Stops a frame collector that still runs. Sends nothing to the device and
// leaves the port to the serial port service, which closes it when destroyed.
void onWindowDestroying(Context &ctx);

} // namespace quorvex
