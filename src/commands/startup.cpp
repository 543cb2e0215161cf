/*
 * Passes the window's creation and destruction on to the device link.
 */
#include "commands/startup.h"

namespace quorvex {

void onWindowCreated(Context &ctx) { ctx.device.applyStartUpSettings(); }

void onWindowDestroying(Context &ctx) { ctx.device.framing().stopCollectors(); }

} // namespace quorvex
