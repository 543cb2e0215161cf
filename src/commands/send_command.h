#pragma once
// The send button: the send box's text goes to the device as one line with CR LF
// appended, unchanged byte for byte in GBK (a text that already ends in CR LF
// gets a second one). It waits for no reply; one shows in the receive box
// whenever its frame completes. The CR LF check box takes no part.

#include "commands/context.h"

namespace quorvex {

void onSendClicked(Context &ctx);

} // namespace quorvex
