#pragma once
// The two exchanges of the parameter record, shared by the window's read and
// set buttons, the connect's handshake and the windowless session.

#include "protocol/exchange.h"
#include "protocol/parameter_form.h"

namespace quorvex {

// The query line's exchange; a parameter reply is written into `form`.
Exchange exchangeQuery(DeviceLink &link, ParameterForm &form);
// The set line built from `form` once the reopen pause is over, so a change
// made during the pause still goes out.
LineSource setLineFrom(const ParameterForm &form);

} // namespace quorvex
