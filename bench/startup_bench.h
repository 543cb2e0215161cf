#pragma once
// Start-up and footprint of three programs side by side on one X display
// (Xvfb): this system's tool, the bare floor program of this folder, and a
// generic serial terminal from the distribution as the peer; optionally an
// earlier build of the tool in the same rounds, for a before-and-after.

#include "table.h"

#include <QString>

#include <vector>

namespace bench {

struct StartupOptions {
    QString display;   // the X display the programs run on, e.g. ":97"
    QString toolPath;  // this system's program
    QString floorPath; // the bare floor program
    QString peerPath;  // the peer terminal
    QString beforePath; // an earlier build of the tool; empty: none
    int rounds = 9;    // launches of each, interleaved, for the start-up median
    int settleMs = 3000; // from exec to the memory and thread reading
    int idleMs = 10000;  // each idle CPU reading
};

std::vector<Row> runStartupBench(const StartupOptions &options);

} // namespace bench
