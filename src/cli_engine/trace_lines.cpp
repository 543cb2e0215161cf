/*
 * Builds a trace line from the UTC time, port, direction mark and escaped text, and writes it to
 * stderr under one lock shared by every caller.
 */
#include "cli_engine/trace_lines.h"

#include "cli_engine/console.h"

#include "cli_engine/port_result.h"
#include "text/gbk_text.h"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace quorvex::cli {

std::string utcTimeNow()
{
    using namespace std::chrono;
    const sys_time<milliseconds> now = time_point_cast<milliseconds>(system_clock::now());
    // What is left after the whole days is the time of day: 06:52:03.125 splits into 6, 52, 3 and
    // 125.
    const sys_days day = floor<days>(now);
    const year_month_day date {day};
    const hh_mm_ss<milliseconds> time {now - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), int(time.hours().count()), int(time.minutes().count()),
                  int(time.seconds().count()), int(time.subseconds().count()));
    return text;
}

void traceLine(const std::string &port, TraceDirection direction, const std::string &bytes)
{
    static std::mutex mutex;
    // Stamped before the lock is taken, so lines from two threads may come out in a different
    // order than their times.
    const std::string line = utcTimeNow() + " " + port + (direction == TraceDirection::Sent ? " > " : " < ")
        + escapedControls(utf8FromGbk(bytes)) + "\n";
    std::lock_guard lock(mutex);
    writeText(stderr, line);
}

} // namespace quorvex::cli
