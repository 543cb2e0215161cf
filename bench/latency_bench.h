#pragma once
// Command latency, frame end and the frame collector's CPU, measured in this
// process on the real window (offscreen) against the simulated device over a
// pseudo-terminal. The runtime folder (XDG_RUNTIME_DIR) must be private to the
// run, so the bench device is the first port the window lists.

#include "table.h"

#include <vector>

namespace bench {

struct LatencyOptions {
    int rounds = 12;          // connect, read, set, send, disconnect, each round
    int frames = 220;         // frames to collect in all, topped up with reads
    int waitSamples20 = 100;  // pumpWait(20) calls timed for the lateness rows
    int waitSamples200 = 20;  // pumpWait(200) calls
};

// Runs everything and returns the rows of items 1, 2 and 4.
std::vector<Row> runLatencyBench(const LatencyOptions &options);

} // namespace bench
