#pragma once
// The port box: rebuilt from the ports present each time its list drops down
// (and once at start-up), so an adapter plugged in meanwhile shows up. Choosing
// an item points the serial port at it; with a link up the port is moved at once.
// Runs on the UI thread, also nested inside the waits of a running command.

#include "commands/context.h"

#include <string>

namespace quorvex {

void refillPortList(Context &ctx);
void initPortList(Context &ctx);
void onPortSelected(Context &ctx);
// Port `number`'s device path and description on two lines (UTF-8); empty when no device is known by it.
std::string portDescription(int number);
// The port box's tip := the selected port's description, for operators who know ports by path.
void showSelectedPortTip(Context &ctx);

} // namespace quorvex
