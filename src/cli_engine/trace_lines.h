#pragma once
// --trace: every line sent to a device and every frame received from it, on
// stderr, one line each: the time (UTC, milliseconds), the port as the user
// wrote it, ">" for sent or "<" for received, and the bytes with the control
// characters written as \xNN ("\x0d\x0a" for the line end). Any session
// thread may call it; lines never interleave.

#include <string>

namespace quorvex::cli {

enum class TraceDirection { Sent, Received };

// `bytes` are GBK, as they went over the line.
void traceLine(const std::string &port, TraceDirection direction, const std::string &bytes);

// "2026-12-21T06:52:03.125Z", now.
std::string utcTimeNow();

} // namespace quorvex::cli
