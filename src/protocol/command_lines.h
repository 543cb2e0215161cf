#pragma once
// The device's command lines, byte for byte. Every line begins with the command
// prefix and ends with CR LF; there is no checksum, length or sequence number.
// A reply is one frame, whatever the device sends until the line falls silent.

#include <QByteArray>

namespace quorvex {

inline const QByteArray kCommandPrefix = QByteArrayLiteral("+++@@@AAA=");
inline const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

inline const QByteArray kEnterSettingsLine = QByteArrayLiteral("+++@@@AAA=setting\r\n");
inline const QByteArray kVersionLine = QByteArrayLiteral("+++@@@AAA=Ver\r\n");
inline const QByteArray kQueryLine = QByteArrayLiteral("+++@@@AAA=?\r\n");
inline const QByteArray kWorkingLine = QByteArrayLiteral("+++@@@AAA=working\r\n");

// Word that marks a reply to the enter-settings line as accepted (case-sensitive).
inline const QByteArray kAcceptedWord = QByteArrayLiteral("setting");

} // namespace quorvex
