#pragma once
// The ten device parameters through a ParameterForm: a parameter reply written
// into the form, the set line read out of it, and the range rule of the timeout
// and polling interval. Free of widgets; the window and a program without one
// run the same code.

#include "protocol/parameter_form.h"

#include <string>
#include <vector>

namespace quorvex {

// Writes the form one field at a time in field order 0..9, each field looked up
// just before it is written. Fields past the tenth are ignored; with fewer than
// ten, the missing fields keep what they hold.
void parseParameterReply(ParameterForm &form, const std::string &reply);
// Reads the ten fields now; a list with nothing selected gives an empty text.
std::string buildSetLine(const ParameterForm &form);
// The ten texts the set line would carry now, in field order.
std::vector<std::string> parameterTexts(const ParameterForm &form);

// The range rule of field 8 or 9: keeps the number its text begins with within
// 0..10000. Its own write raises the text-changed event again, which then finds
// the text in range and writes nothing.
void applyRangeRule(ParameterForm &form, int field);

} // namespace quorvex
