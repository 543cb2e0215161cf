#pragma once
// The focusable controls in the order Tab walks them, frame by frame from the
// top; in the parameter frame the parameter record's field order, then its two
// buttons; in the send frame the send box, its button, then the receive box.
// The disabled version box and CR LF check box are passed over.

#include <QStringList>

inline const QStringList kTabOrder = {
    "串口号组合框", "连接按钮",
    "COM1波特率组合框", "COM1校验位组合框", "COM2波特率组合框", "COM2校验位组合框",
    "COM3波特率组合框", "COM3校验位组合框", "COM4波特率组合框", "COM4校验位组合框",
    "超时时间编辑框", "轮询间隔编辑框", "读取按钮", "设置按钮",
    "发送数据文本框", "发送按钮", "接收数据文本框",
};
