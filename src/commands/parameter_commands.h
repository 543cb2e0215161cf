#pragma once
// The read and set buttons: one exchange each, connecting first when no link
// is up. A missing reply reports "读取参数失败！" (for the set button too) and
// drops the link; any reply at all counts as success.

#include "commands/context.h"

namespace quorvex {

void onReadClicked(Context &ctx);
void onSetClicked(Context &ctx);

} // namespace quorvex
