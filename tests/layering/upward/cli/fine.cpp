// The front on its engine and the core: the check must accept these.
#include "cli/station.h"
#include "cli_engine/port_session.h"
#include "protocol/exchange.h"
