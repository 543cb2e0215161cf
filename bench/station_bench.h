#pragma once
// quorvex-cli's station as a production line runs it: a process of its own
// that writes unit after unit, against simulated devices in this process that
// the bench powers off and on itself, paced at the line's speed and offered as
// virtual ports. From the devices' own records: a unit's time against the
// floor its exchanges set, many ports at once against one, and the station's
// processor time while it writes a unit and while it waits for a power-on.

#include "table.h"

#include <QString>

#include <vector>

namespace bench {

struct StationBenchOptions {
    QString cliPath;
    int rounds = 3; // units on each port, in the one-port run and in the many-port run
    int ports = 32; // of the many-port run
};

std::vector<Row> runStationBench(const StationBenchOptions &options);

} // namespace bench
