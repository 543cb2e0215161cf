#pragma once
// The system's messages to the operator, byte for byte (the runs of spaces and
// the CR LF line breaks are part of them), as GBK bytes like every text of the
// system. Written here in UTF-8 for the reader and converted once.

#include "text/gbk_text.h"

#include <string>

namespace quorvex::message {

inline const std::string portReopenFailed = gbkFromUtf8("串口连接失败");
inline const std::string openFailed = gbkFromUtf8("串口打开失败！" + std::string(31, ' ')
    + "\r\n\r\n1.USB是否松动？\r\n2.串口号是否选择正确？\r\n3.串口是否被占用？");
// The same, when the device refuses this user altogether: the fourth hint names the cause.
inline const std::string openFailedWithoutRights =
    openFailed + gbkFromUtf8("\r\n4.是否有权限访问串口（Linux 下需加入 dialout 组）？");
inline const std::string connectFailed = gbkFromUtf8("连接失败！" + std::string(32, ' ')
    + "\r\n\r\n1.串口号是否正确？\r\n2.仪表是否处于上电设置状态？");
inline const std::string readFailed = gbkFromUtf8("读取参数失败！");

} // namespace quorvex::message
