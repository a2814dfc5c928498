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

#include "bench/measure.h"

namespace korvane_bench {

namespace {

constexpr size_t kChunk = 1024;

// Feeds `in` chunk by chunk into `out`, which has room for all of it; returns the
// output frames, or 0 when the subject failed or stalled.
uint64_t feed(subject& s, const rate_pair& p, const std::vector<int16_t>& in,
              std::vector<int16_t>& out) {
    const unsigned ch = p.channels;
    const size_t frames = in.size() / ch, cap = out.size() / ch;
    size_t pos = 0, made_total = 0;
    while (pos < frames) {
        const size_t end = std::min(frames, pos + kChunk);
        while (pos < end) {
            size_t used = 0, made = 0;
            if (!s.process(in.data() + pos * ch, end - pos, out.data() + made_total * ch,
                           cap - made_total, used, made) ||
                (used == 0 && made == 0))
                return 0;
            pos += used;
            made_total += made;
        }
    }
    return made_total;
}

std::vector<int16_t> workload(const rate_pair& p) { return tone(p, 997, 2 * p.in); }

std::vector<int16_t> room_for(const rate_pair& p, size_t in_frames) {
    return std::vector<int16_t>((size_t(double(in_frames) * p.out / p.in) + 4096) * p.channels);
}

}  // namespace

std::vector<std::vector<double>> time_runs(const std::vector<subject_kind>& kinds,
                                           const rate_pair& p, int repeats) {
    const std::vector<int16_t> in = workload(p);
    std::vector<int16_t> out = room_for(p, in.size() / p.channels);
    std::vector<std::vector<double>> runs;
    for (int r = 0; r <= repeats; ++r) {  // the first round only warms the caches
        std::vector<double> round;
        for (const subject_kind& k : kinds) {
            std::unique_ptr<subject> s = k.make(p, k.arg);
            double ns = -1;
            if (s != nullptr) {
                const auto t0 = std::chrono::steady_clock::now();
                const uint64_t made = feed(*s, p, in, out);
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
    const uint64_t made = feed(*s, p, in, out);
    CALLGRIND_STOP_INSTRUMENTATION;
    return made;
}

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
    cmd << "valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file=" << file << " '"
        << self << "' " << mode << " " << kind << " " << pair << " 2>/dev/null";
    FILE* pipe = popen(cmd.str().c_str(), "r");
    if (pipe == nullptr) return -1;
    unsigned long long frames = 0;
    const bool got = std::fscanf(pipe, "%llu", &frames) == 1;
    if (pclose(pipe) != 0 || !got || frames == 0) return -1;
    std::ifstream f(file);
    std::string line;
    // "totals:" counts what ran with counting on; "summary:" may be 0 with it off
    // at start.
    unsigned long long total = 0;
    while (std::getline(f, line))
        if (line.rfind("totals:", 0) == 0) total = std::strtoull(line.c_str() + 7, nullptr, 10);
    std::remove(file);
    return total > 0 ? double(total) / double(frames) : -1;
}

}  // namespace korvane_bench
