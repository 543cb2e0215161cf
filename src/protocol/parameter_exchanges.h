#pragma once
// The two exchanges of the parameter record, shared by the window's read and
// set buttons, the connect's handshake and the windowless session.

#include "protocol/device_link.h"
#include "protocol/parameter_form.h"

#include <optional>
#include <string>

namespace quorvex {

// The query line's exchange; a parameter reply is written into `form`.
// Nothing when no frame came, or when the session ended meanwhile.
std::optional<std::string> exchangeQuery(DeviceLink &link, ParameterForm &form);
// The set line's exchange. The line is read out of `form` only after the
// reopen pause, so a change made during the pause still goes out.
std::optional<std::string> exchangeSetLine(DeviceLink &link, const ParameterForm &form);

} // namespace quorvex
