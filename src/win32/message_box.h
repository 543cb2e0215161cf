#pragma once
// The message box of the system: MessageBoxW with MB_OK | MB_TASKMODAL, the
// caption "信息：", no owner window and no icon. It returns when the operator
// dismisses it; while it is up the window's events keep being handled by the
// box's own loop (received bytes, published frames), but the operator cannot
// use the window. Texts are GBK bytes, shown through code page 936 with their runs
// of spaces and CR LF line breaks.

#include <string>

namespace quorvex::win32 {

void showMessage(const std::string &text);
// Closes every message box that showMessage has open on this thread (the window is closing).
void closeOpenMessages();

} // namespace quorvex::win32
