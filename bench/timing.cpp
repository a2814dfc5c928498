/*
 * Measures conversion cost in two ways. time_runs reads a steady clock around feed in this
 * process, while instructions_per_frame starts the given program again under callgrind, reads a
 * frame count from its output and divides the instruction total by it. counted_run and
 * counted_make switch the counting on for just the stretch to be measured, so they matter only
 * inside such a child process.
 */
#include "bench/timing.h"

#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/workload.h"

namespace korvane_bench {

std::vector<std::vector<double>> time_runs(const std::vector<subject_kind>& kinds,
                                           const rate_pair& p, int repeats) {
    const std::vector<int16_t> in = workload(p);
    std::vector<int16_t> out = room_for(p, in.size() / p.channels);
    std::vector<std::vector<double>> runs;
    for (int r = 0; r <= repeats; ++r) {  // the first round only warms the caches
        std::vector<double> round;
        for (const subject_kind& k : kinds) {
            // Made before the clock starts, so construction is not timed.
            std::unique_ptr<subject> s = k.make(p, k.arg);
            // Stays -1 when no subject was made or feed returned 0, which also avoids a division
            // by zero.
            double ns = -1;
            if (s != nullptr) {
                const auto t0 = std::chrono::steady_clock::now();
                const uint64_t made = feed(*s, p, in.data(), in.size() / p.channels, out);
                const auto t1 = std::chrono::steady_clock::now();
                if (made > 0) ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / made;
            }
            round.push_back(ns);
        }
        if (r > 0) runs.push_back(round);
    }
    return runs;
}

uint64_t counted_run(const subject_kind& k, const rate_pair& p) {
    const std::vector<int16_t> in = workload(p);
    std::vector<int16_t> out = room_for(p, in.size() / p.channels);
    std::unique_ptr<subject> s = k.make(p, k.arg);
    if (s == nullptr) return 0;
    CALLGRIND_START_INSTRUMENTATION;
    const uint64_t made = feed(*s, p, in.data(), in.size() / p.channels, out);
    CALLGRIND_STOP_INSTRUMENTATION;
    return made;
}

// The subject is destroyed after counting stops, so its release is left out of the total.
uint64_t counted_make(const subject_kind& k, const rate_pair& p) {
    CALLGRIND_START_INSTRUMENTATION;
    std::unique_ptr<subject> s = k.make(p, k.arg);
    CALLGRIND_STOP_INSTRUMENTATION;
    return s != nullptr ? 1 : 0;
}

double instructions_per_frame(const char* self, const char* mode, int kind, int pair) {
    if (std::system("valgrind --version >/dev/null 2>&1") != 0) return -1;
    char file[64];
    std::snprintf(file, sizeof file, "/tmp/korvane_bench_cg.%d.%d.%d", int(getpid()), kind,
                  pair);
    std::ostringstream cmd;
    // Counting starts off, so program start-up and building the input cost nothing in the total;
    // stderr is dropped to keep valgrind's messages out of the way.
    cmd << "valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=" << file << " '"
        << self << "' " << mode << " " << kind << " " << pair << " 2>/dev/null";
    FILE* pipe = popen(cmd.str().c_str(), "r");
    if (pipe == nullptr) return -1;
    unsigned long long frames = 0;
    const bool got = std::fscanf(pipe, "%llu", &frames) == 1;
    // pclose comes first in the test so that it runs on every path; it waits for the child to
    // exit, by which time callgrind has written the file read below.
    if (pclose(pipe) != 0 || !got || frames == 0) return -1;
    std::ifstream f(file);
    std::string line;
    // "totals:" counts what ran with counting on; "summary:" may be 0 with it off
    // at start.
    unsigned long long total = 0;
    // rfind with position 0 matches only at the line's start, and 7 is the length of "totals:".
    while (std::getline(f, line))
        if (line.rfind("totals:", 0) == 0) total = std::strtoull(line.c_str() + 7, nullptr, 10);
    std::remove(file);
    return total > 0 ? double(total) / double(frames) : -1;
}

}  // namespace korvane_bench
