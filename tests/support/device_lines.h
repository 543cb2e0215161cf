#pragma once
// The device's command lines as they must appear on the wire, written out here
// byte for byte rather than taken from the tool's own constants: a test that
// compared the tool with itself could not see a wrong line. Plain character
// arrays, so that the core's tests take them as std::string and the window's
// tests as QByteArray, both without a conversion.

inline constexpr char kCommandPrefix[] = "+++@@@AAA=";
inline constexpr char kLineEnd[] = "\r\n";
inline constexpr char kEnterSettingsLine[] = "+++@@@AAA=setting\r\n";
inline constexpr char kVersionLine[] = "+++@@@AAA=Ver\r\n";
inline constexpr char kQueryLine[] = "+++@@@AAA=?\r\n";
inline constexpr char kWorkingLine[] = "+++@@@AAA=working\r\n";
