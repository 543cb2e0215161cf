#pragma once
// Text routines shared by the port handling and the device protocol.
//
// Texts are byte strings in the GBK code page (a byte of 0x80 or above leads a
// double-byte character), held as std::string: the one byte-string type of the
// core. Positions are 1-based byte positions counted from the first byte of the
// whole text; -1 means not found.
// None of the routines changes its inputs or keeps state between calls.
// Not handled: findText with a start position below 0 or past length + 1, and
// an empty marker in textBetween; no caller passes either (both give -1 / the
// error text here, never undefined behaviour).

#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// "<错误>" in GBK: what textBetween gives when a marker is missing.
extern const std::string kErrorText;

// Position of the first occurrence of `pattern` at or after `start` (0 counts
// as 1), comparing plain bytes; with `ignoreCase`, ASCII A-Z match a-z.
// Empty text or empty pattern: -1.
int findText(std::string_view text, std::string_view pattern, int start = 1, bool ignoreCase = false);

// Cuts `text` at `delimiter` ("," when empty), stepping over double-byte
// characters, with at most `limit` raw segments (0 = no limit, negative = none);
// `out` is emptied and receives the non-empty segments. Returns out.size().
int splitNonEmpty(std::string_view text, std::string_view delimiter, int limit, std::vector<std::string> &out);

// The bytes between the first `startMarker` and the first `endMarker` after it,
// both found character-wise (never at a trail byte); kErrorText when either is missing.
std::string textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker);

// The decimal number at the start of `text` after white space and one sign,
// full-width forms read as their ASCII counterparts; wraps modulo 2^32; 0 when none.
// `overflow`, when given, tells whether the number lay outside the 32-bit range:
// 0 within, 1 above it, -1 below it.
int textToInt(std::string_view text, int *overflow = nullptr);

} // namespace quorvex
