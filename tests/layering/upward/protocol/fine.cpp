// Downward and sideways includes only: the check must accept these.
#include "link/link_state.h"
#include "protocol/exchange.h"
#include "text/text_helpers.h"
