#pragma once
// The lines the simulated device read, in order, as the core's tests compare
// them (std::string; the window's tests take theirs through Bench::lines()).

#include "devsim/device_server.h"

#include <string>
#include <vector>

using Lines = std::vector<std::string>;

inline Lines linesOf(const quorvex::devsim::DeviceServer &device)
{
    Lines lines;
    for (const quorvex::devsim::ReceivedLine &l : device.receivedLines())
        lines.push_back(l.line);
    return lines;
}
