#pragma once
// showMessage: the one way the system reports to the operator. A real modal box
// with the caption "信息：", the text as given (runs of spaces and CR LF kept),
// one OK button, no icon and no owner, modal for the whole program. Returns when
// the operator dismisses it; the UI thread keeps dispatching events meanwhile,
// so received bytes are gathered and a finished frame reaches the receive box.

#include <QString>

namespace quorvex {

constexpr const char *kMessageCaption = "信息：";

void showMessage(const QString &text);

// Closes every message box that is up (the window is going away).
void closeOpenMessages();

} // namespace quorvex
