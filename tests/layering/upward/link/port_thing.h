#pragma once
// A link header that reaches up into the window: the include check must refuse it.
#include "link/serial_port_service.h"
#include "qt/main_window.h"
