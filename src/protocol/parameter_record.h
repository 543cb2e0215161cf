#pragma once
// The ten device parameters as the window's controls hold them (they are their
// only storage): a parameter reply written into the controls, the set line read
// out of them, and the range rule of the timeout and polling interval boxes.

#include "shell/context.h"

#include <QByteArray>

namespace quorvex {

// Writes the controls one at a time in field order, each field looked up just
// before its control is written. Fields past the tenth are ignored; with fewer
// than ten, the controls of the missing fields keep what they show.
void parseParameterReply(Context &ctx, const QByteArray &reply);
// Reads the ten controls now; an unselected box gives an empty text.
QByteArray buildSetLine(Context &ctx);

// Keeps the number a box's text begins with within 0..10000. Its own write
// raises the change event again, which then finds the text in range.
void clampBoxText(EditBox *box);
void onTimeoutBoxChanged(Context &ctx);
void onIntervalBoxChanged(Context &ctx);

} // namespace quorvex
