#pragma once
// The device's command lines, byte for byte. Every line begins with the command
// prefix and ends with CR LF; there is no checksum, length or sequence number.
// A reply is one frame, whatever the device sends until the line falls silent.

#include <string>

namespace quorvex {

inline const std::string kCommandPrefix = "+++@@@AAA=";
inline const std::string kLineEnd = "\r\n";

inline const std::string kEnterSettingsLine = "+++@@@AAA=setting\r\n";
inline const std::string kVersionLine = "+++@@@AAA=Ver\r\n";
inline const std::string kQueryLine = "+++@@@AAA=?\r\n";
inline const std::string kWorkingLine = "+++@@@AAA=working\r\n";

// Word that marks a reply to the enter-settings line as accepted (case-sensitive).
inline const std::string kAcceptedWord = "setting";

} // namespace quorvex
