#pragma once
// The system's own texts as the operator must see them, written out here in
// full rather than taken from the product's constants: a test that compared the
// product with itself could not see a space too few. The runs of spaces are
// spelled out (31 after "串口打开失败！", 32 after "连接失败！").
//
// Each text twice: as the window shows it (shown::), and as the GBK bytes that
// the core holds, encoded here on the test side (Qt's own GBK codec), never by
// the product's conversion.

#include "support/bytes.h"

#include <QByteArray>
#include <QString>

namespace system_texts {

namespace shown {
inline const QString portReopenFailed = QStringLiteral("串口连接失败");
inline const QString openFailed = QStringLiteral("串口打开失败！                               "
                                                 "\r\n\r\n1.USB是否松动？\r\n2.串口号是否选择正确？\r\n3.串口是否被占用？");
inline const QString openFailedWithoutRights = QStringLiteral(
    "串口打开失败！                               "
    "\r\n\r\n1.USB是否松动？\r\n2.串口号是否选择正确？\r\n3.串口是否被占用？"
    "\r\n4.是否有权限访问串口（Linux 下需加入 dialout 组）？");
inline const QString connectFailed = QStringLiteral("连接失败！                                "
                                                    "\r\n\r\n1.串口号是否正确？\r\n2.仪表是否处于上电设置状态？");
inline const QString readFailed = QStringLiteral("读取参数失败！");

// The four action buttons' captions.
inline const QString connectIdle = QStringLiteral("连接");
inline const QString connectBusy = QStringLiteral("连接中");
inline const QString connectLinked = QStringLiteral("断开");
inline const QString readIdle = QStringLiteral("读取");
inline const QString readBusy = QStringLiteral("读取中");
inline const QString setIdle = QStringLiteral("设置");
inline const QString setBusy = QStringLiteral("设置中");
inline const QString sendIdle = QStringLiteral("发送");
inline const QString sendBusy = QStringLiteral("发送中");
} // namespace shown

inline const QByteArray portReopenFailed = gbkOf(shown::portReopenFailed);
inline const QByteArray openFailed = gbkOf(shown::openFailed);
inline const QByteArray openFailedWithoutRights = gbkOf(shown::openFailedWithoutRights);
inline const QByteArray connectFailed = gbkOf(shown::connectFailed);
inline const QByteArray readFailed = gbkOf(shown::readFailed);

inline const QByteArray connectIdle = gbkOf(shown::connectIdle);
inline const QByteArray connectBusy = gbkOf(shown::connectBusy);
inline const QByteArray connectLinked = gbkOf(shown::connectLinked);
inline const QByteArray readIdle = gbkOf(shown::readIdle);
inline const QByteArray readBusy = gbkOf(shown::readBusy);
inline const QByteArray setIdle = gbkOf(shown::setIdle);
inline const QByteArray setBusy = gbkOf(shown::setBusy);
inline const QByteArray sendIdle = gbkOf(shown::sendIdle);
inline const QByteArray sendBusy = gbkOf(shown::sendBusy);

} // namespace system_texts
