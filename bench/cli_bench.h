#pragma once
// quorvex-cli as a script runs it: a process of its own against simulated
// devices paced at the line's speed, in this process, offered as virtual
// ports. A write with its read-back against the floor its exchanges set, and
// eight ports at once against one.

#include "table.h"

#include <QString>

#include <vector>

namespace bench {

struct CliBenchOptions {
    QString cliPath;
    int rounds = 7; // writes of one port and of eight, interleaved
    int ports = 8;
};

std::vector<Row> runCliBench(const CliBenchOptions &options);

} // namespace bench
