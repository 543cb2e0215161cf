#pragma once
// An engine header that reaches up into the CLI's front: the include check must refuse it.
#include "cli_engine/port_session.h"
#include "cli/station.h"
