#pragma once
// The device's command lines as they must appear on the wire, written out here
// byte for byte rather than taken from the tool's own constants: a test that
// compared the tool with itself could not see a wrong line.

#include <QByteArray>

inline const QByteArray kCommandPrefix = QByteArrayLiteral("+++@@@AAA=");
inline const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
inline const QByteArray kEnterSettingsLine = QByteArrayLiteral("+++@@@AAA=setting\r\n");
inline const QByteArray kVersionLine = QByteArrayLiteral("+++@@@AAA=Ver\r\n");
inline const QByteArray kQueryLine = QByteArrayLiteral("+++@@@AAA=?\r\n");
inline const QByteArray kWorkingLine = QByteArrayLiteral("+++@@@AAA=working\r\n");
