#pragma once
// The enabled state and captions of the four action buttons, and dropping the
// link. While a procedure talks to the device the four buttons are disabled, so
// no second procedure can start inside one of its waits; nothing else (the port
// box, the edit boxes, the close button) is ever disabled.

#include "commands/context.h"
#include "text/gbk_text.h"

#include <string>

namespace quorvex {

// The buttons' captions, GBK.
namespace caption {
inline const std::string connectIdle = gbkFromUtf8("连接");
inline const std::string connectBusy = gbkFromUtf8("连接中");
inline const std::string connectLinked = gbkFromUtf8("断开");
inline const std::string readIdle = gbkFromUtf8("读取");
inline const std::string readBusy = gbkFromUtf8("读取中");
inline const std::string setIdle = gbkFromUtf8("设置");
inline const std::string setBusy = gbkFromUtf8("设置中");
inline const std::string sendIdle = gbkFromUtf8("发送");
inline const std::string sendBusy = gbkFromUtf8("发送中");
} // namespace caption

void lockControls(Context &ctx);
void unlockControls(Context &ctx);
// Closes the port, connected := 0, connect button back to "连接".
void markDisconnected(Context &ctx);
// markDisconnected, then frameReady := 1, every idle caption, all four enabled.
void resetAfterFailure(Context &ctx);

} // namespace quorvex
