#pragma once
// The enabled state and captions of the four action buttons, and dropping the
// link. While a procedure talks to the device the four buttons are disabled, so
// no second procedure can start inside one of its waits; nothing else (the port
// box, the edit boxes, the close button) is ever disabled.

#include "shell/context.h"

namespace quorvex {

namespace caption {
inline const QString connectIdle = QStringLiteral("连接");
inline const QString connectBusy = QStringLiteral("连接中");
inline const QString connectLinked = QStringLiteral("断开");
inline const QString readIdle = QStringLiteral("读取");
inline const QString readBusy = QStringLiteral("读取中");
inline const QString setIdle = QStringLiteral("设置");
inline const QString setBusy = QStringLiteral("设置中");
inline const QString sendIdle = QStringLiteral("发送");
inline const QString sendBusy = QStringLiteral("发送中");
} // namespace caption

void lockControls(Context &ctx);
void unlockControls(Context &ctx);
// Closes the port, connected := 0, connect button back to "连接".
void markDisconnected(Context &ctx);
// markDisconnected, then frameReady := 1, every idle caption, all four enabled.
void resetAfterFailure(Context &ctx);

} // namespace quorvex
