#pragma once
// quorvex-cli as a script runs it: a process of its own against simulated
// devices paced at the line's speed, in this process, offered as virtual
// ports. A write with its read-back against the floor its exchanges set, and
// eight ports at once against one. Its start-up and peak resident memory, for
// --version and for a read, against a C++ program that only prints a line
// (and, given an earlier build, that build's beside them).

#include "table.h"

#include <QString>

#include <vector>

namespace bench {

struct CliBenchOptions {
    QString cliPath;
    QString floorPath;  // the line printer (quorvex-floor-line)
    QString beforePath; // an earlier build of quorvex-cli; empty: none
    int rounds = 7;     // writes of one port and of eight, interleaved
    int startupRounds = 15; // launches of each program, interleaved
    int ports = 8;
};

std::vector<Row> runCliBench(const CliBenchOptions &options);

} // namespace bench
