#pragma once
#include "commands/connect_commands.h"
#include "protocol/exchange.h"
