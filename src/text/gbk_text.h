#pragma once
// The one place where the controls' text (QString) and the system's byte
// strings (GBK, as sent to and received from the device) are converted.

#include <QByteArray>
#include <QString>

namespace quorvex {

// GBK bytes to text; a byte sequence GBK cannot decode keeps its place as U+FFFD.
QString fromGbk(const QByteArray &bytes);

// Text to GBK bytes; a character GBK cannot encode becomes '?'.
QByteArray toGbk(const QString &text);

} // namespace quorvex
