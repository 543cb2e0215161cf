#pragma once
// The system's messages to the operator, byte for byte (the runs of spaces and
// the CR LF line breaks are part of them).

#include <QString>

namespace quorvex::message {

inline const QString portReopenFailed = QStringLiteral("串口连接失败");
inline const QString openFailed = QStringLiteral("串口打开失败！") + QString(31, QLatin1Char(' '))
    + QStringLiteral("\r\n\r\n1.USB是否松动？\r\n2.串口号是否选择正确？\r\n3.串口是否被占用？");
// The same, when the device refuses this user altogether: the fourth hint names the cause.
inline const QString openFailedWithoutRights =
    openFailed + QStringLiteral("\r\n4.是否有权限访问串口（Linux 下需加入 dialout 组）？");
inline const QString connectFailed = QStringLiteral("连接失败！") + QString(32, QLatin1Char(' '))
    + QStringLiteral("\r\n\r\n1.串口号是否正确？\r\n2.仪表是否处于上电设置状态？");
inline const QString readFailed = QStringLiteral("读取参数失败！");

} // namespace quorvex::message
