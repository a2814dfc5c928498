// latency's report: the round trip beside the parts the module knows, as text
// or with --json one JSON object, and a picture of one mark and its echo.
#pragma once

#include <string>
#include <vector>

#include "tools/latency_run.h"

namespace harness {

// The parts, in ms. On the path of every mark: the output's buffer (a write
// returns once its frames fit behind a full buffer) and both converters' delays,
// with the loop's own delay where it is known. Beside them the input's buffer
// (what a late reader would find waiting; a reader on time leaves it empty) and
// the starts, which shift a stream once and so are in no steady round trip.
struct latency_parts {
    double out_buffer = 0, in_buffer = 0, out_converter = 0, in_converter = 0;
    double out_start = 0, in_start = 0;
    double loop = -1;  // the simulated loop cable's delay; -1: a real card's, unknown
    double period = 0;  // the longer of the two card periods
    double path = 0;    // what every round trip holds
    double all = 0;     // every part
    // The bounds a measured round trip is held to: not under the output's buffer
    // less a period (a write may find it a period short of full) with both
    // converters, nor over every part and two card periods.
    double floor = 0, ceiling = 0;
};

latency_parts latency_parts_of(const latency_result& r, double loop_ms);

// Draws latency-mark.png in dir from the mark that had the median round trip;
// "" when drawn, else the problem in one line.
std::string draw_mark_and_echo(const latency_result& r, const std::string& png);

void report_latency(const options& o, const card_session& card, const latency_result& r,
                    const latency_parts& p, const std::vector<std::string>& files);

}  // namespace harness
