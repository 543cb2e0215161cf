#include "link/device_rights.h"

namespace quorvex {

// Windows refuses a COM port that another program holds; no file rights tell
// this user apart, so a refused port is a held one.
bool lacksRightsToOpen(const std::string &) { return false; }

} // namespace quorvex
