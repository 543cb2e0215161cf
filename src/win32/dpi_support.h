#pragma once
// The display scale on every Windows the program supports (7 SP1 and later).
// The functions of newer Windows are looked up when first needed; where one is
// missing the older way serves: per-window and per-monitor DPI since Windows
// 10 1607 and 8.1, the one system DPI (LOGPIXELSX) before.

#include "win32/windows_headers.h"

namespace quorvex::win32 {

// The DPI the window is drawn at (its monitor's for a per-monitor aware
// program); 96 when nothing says otherwise.
int dpiOfWindow(HWND window);
// The DPI of a monitor, or the system's where monitors have none of their own.
int dpiOfMonitor(HMONITOR monitor);
// Declares the process DPI aware when its manifest has not done so already
// (a Windows that does not read the manifest's entry): per-monitor where the
// system has it, system-wide before.
void declareDpiAwareness();

} // namespace quorvex::win32
