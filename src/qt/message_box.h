#pragma once
// showMessage: the one way the system reports to the operator. A real modal box
// with the caption "信息：", the text as given (runs of spaces and CR LF kept),
// one OK button, no icon and no owner, modal for the whole program. Returns when
// the operator dismisses it; the UI thread keeps dispatching events meanwhile,
// so received bytes are gathered and a finished frame reaches the receive box.
// The text is GBK bytes, like every text of the system; it becomes a QString
// only to be shown.

#include <string>

namespace quorvex::qt {

constexpr const char *kMessageCaption = "信息："; // UTF-8, as Qt shows it

void showMessage(const std::string &gbkText);

// Closes every message box that is up (the window is going away).
void closeOpenMessages();

} // namespace quorvex::qt
