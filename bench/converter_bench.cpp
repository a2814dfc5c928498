// Our converter beside the ones a user would pick instead, on the same signals in
// one run: prints a Markdown report with a table per pair, our quality levels, and
// whether each goal holds.
//
//   converter_bench [--no-callgrind]          the report, on stdout
//   converter_bench --count <kind> <pair>     one counted run, for callgrind
//   converter_bench --count-make <kind> <pair>   one counted make, for callgrind
//   converter_bench --times                   ns per output frame of ours, Speex q4 and soxr HQ

#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "bench/anchors.h"
#include "bench/measure.h"
#include "bench/subject.h"
#include "bench/timing.h"
#include "resampler/quality.h"

using namespace korvane_bench;

namespace {

constexpr int kRepeats = 9;
constexpr double kDelayResolution = 0.05;  // output frames

const uint32_t kOurQuality = 4;
const int kSpeexQuality = 4;
const unsigned long kSoxrHq = SOXR_HQ, kSoxrMq = SOXR_MQ;
const int kSrcMedium = SRC_SINC_MEDIUM_QUALITY;

// Ours first, then the anchors; the ratios are taken against rows 1 and 2.
const subject_kind kKinds[] = {
    {"ours, quality 4", make_ours, &kOurQuality},
    {"Speex resampler, quality 4", make_speex, &kSpeexQuality},
    {"soxr HQ", make_soxr, &kSoxrHq},
    {"soxr MQ", make_soxr, &kSoxrMq},
    {"libsamplerate, sinc medium", make_src, &kSrcMedium},
};
constexpr int kOurs = 0, kSpeex = 1, kSoxr = 2;
constexpr int kKindCount = int(sizeof(kKinds) / sizeof(kKinds[0]));

const rate_pair kPairs[] = {
    {44100, 48000, 2}, {44100, 8000, 2}, {48000, 16000, 1}, {48000, 8000, 1},
    {48000, 44100, 2}, {32000, 44100, 1}, {44100, 96000, 2}, {44100, 47999, 2},
};
constexpr int kPairCount = int(sizeof(kPairs) / sizeof(kPairs[0]));

struct row {
    quality_figures q;
    double ns = -1, instr = -1, make_instr = -1;
    double vs_speex = -1, vs_soxr = -1;  // medians of the other's time over ours, per round
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Medians of each kind's times and of its per-round speed ratios.
void fill_times(const std::vector<std::vector<double>>& runs, row* rows, int count) {
    for (int k = 0; k < count; ++k) {
        std::vector<double> ns, vs_speex, vs_soxr;
        for (const std::vector<double>& round : runs) {
            if (round[k] <= 0) continue;
            ns.push_back(round[k]);
            if (round[kSpeex] > 0) vs_speex.push_back(round[kSpeex] / round[k]);
            if (round[kSoxr] > 0) vs_soxr.push_back(round[kSoxr] / round[k]);
        }
        rows[k].ns = median(ns);
        rows[k].vs_speex = median(vs_speex);
        rows[k].vs_soxr = median(vs_soxr);
    }
}

// The other's instructions over this row's: above one, this row runs fewer.
double instr_ratio(const row& other, const row& r) {
    return other.instr > 0 && r.instr > 0 ? other.instr / r.instr : -1;
}

std::string pair_name(const rate_pair& p) {
    return std::to_string(p.in) + " → " + std::to_string(p.out) +
           (p.channels == 2 ? " stereo" : " mono");
}

std::string num(double v, const char* fmt) {
    if (v < 0) return "—";
    char b[32];
    std::snprintf(b, sizeof b, fmt, v);
    return b;
}

void print_pair_table(const rate_pair& p, const row* rows) {
    std::printf("\n### %s\n\n", pair_name(p).c_str());
    std::printf("| converter | SINAD 997 Hz | worst SINAD (at Hz) | rejection (worst tone, Hz) |"
                " passband up to %.0f Hz | delay (output frames) | ns per output frame |"
                " × Speex q4 | × soxr HQ | instructions per output frame | × soxr HQ in"
                " instructions | instructions to make one |\n",
                0.9 * std::min(p.in, p.out) / 2);
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (int k = 0; k < kKindCount; ++k) {
        const row& r = rows[k];
        if (!r.q.ok) {
            std::printf("| %s | cannot serve this pair | | | | | | | | | | |\n",
                        kKinds[k].name.c_str());
            continue;
        }
        const double vs_speex = r.vs_speex, vs_soxr = r.vs_soxr;
        std::printf("| %s | %.1f dB | %.1f dB (%.0f) | %.1f dB (%.0f) | %+.3f dB | %.1f | %s |"
                    " %s | %s | %s | %s | %s |\n",
                    kKinds[k].name.c_str(), r.q.sinad_997, r.q.sinad_worst, r.q.sinad_worst_hz,
                    r.q.rejection, r.q.rejection_hz, r.q.passband, r.q.delay_frames,
                    num(r.ns, "%.1f").c_str(), num(vs_speex, "%.2f").c_str(),
                    num(vs_soxr, "%.2f").c_str(), num(r.instr, "%.0f").c_str(),
                    num(instr_ratio(rows[kSoxr], r), "%.2f").c_str(),
                    num(r.make_instr / 1e6, "%.2f M").c_str());
    }
    std::printf("| bound: int16 in and out | %.1f dB | %.1f dB | — | 0 | 0 | — | | | |\n",
                sinad_bound_db(p), sinad_bound_db(p));
}

// One line per goal for our converter on the pair; returns whether all held.
bool print_goals(const rate_pair& p, const row* rows, bool headline) {
    const row& us = rows[kOurs];
    const double bound = sinad_bound_db(p);
    struct goal {
        const char* what;
        bool met;
        std::string detail;
    };
    std::vector<goal> goals = {
        {"worst SINAD within 0.5 dB of the int16 bound", us.q.sinad_worst >= bound - 0.5,
         num(us.q.sinad_worst, "%.2f") + " dB against " + num(bound, "%.2f") + " dB"},
        {"rejection at least 110 dB", us.q.rejection >= 110, num(us.q.rejection, "%.1f") + " dB"},
        {"passband within ±0.02 dB", std::abs(us.q.passband) <= 0.02,
         num(std::abs(us.q.passband), "%.4f") + " dB"},
        // Within the delay measurement's own resolution (its known-answer test).
        {"delay at most 2 × Speex q4's",
         us.q.delay_frames <= 2 * rows[kSpeex].q.delay_frames + kDelayResolution,
         num(us.q.delay_frames, "%.1f") + " against " +
             num(2 * rows[kSpeex].q.delay_frames, "%.1f") + " frames"},
        {"faster than soxr HQ", us.vs_soxr > 1, num(us.vs_soxr, "%.2f") + " ×"},
        {"fewer instructions per frame than soxr HQ", instr_ratio(rows[kSoxr], us) >= 1,
         num(us.instr, "%.0f") + " against " + num(rows[kSoxr].instr, "%.0f")},
        {"making one costs at most 2 M instructions", us.make_instr >= 0 && us.make_instr <= 2e6,
         num(us.make_instr / 1e6, "%.2f") + " M"},
        {"at least 5 × Speex q4", us.vs_speex >= 5, num(us.vs_speex, "%.2f") + " ×"},
    };
    if (headline)
        goals.push_back(
            {"at least 1.5 × soxr HQ", us.vs_soxr >= 1.5, num(us.vs_soxr, "%.2f") + " ×"});
    bool all = true;
    std::printf("\nGoals on %s:", pair_name(p).c_str());
    for (const goal& g : goals) {
        std::printf(" %s %s (%s);", g.met ? "✔" : "✘", g.what, g.detail.c_str());
        all = all && g.met;
    }
    std::printf("\n");
    return all;
}

void print_levels() {
    const rate_pair p = kPairs[0];
    std::printf("\n## Our quality levels on %s\n\n", pair_name(p).c_str());
    std::printf("| level | taps | promise: flat to (× lower Nyquist), ±dB, stopband dB |"
                " worst SINAD | rejection | flatness up to its edge | delay (output frames) |"
                " ns per output frame |\n|---|---|---|---|---|---|---|---|\n");
    for (uint32_t q = 0; q < korvane_rs::kQualityLevels; ++q) {
        const korvane_rs::quality_row& pr = korvane_rs::kQuality[q];
        const subject_kind k{"ours", make_ours, &q};
        const quality_figures f = measure_quality(k, p, pr.pass_edge);
        std::vector<double> times;
        for (const std::vector<double>& round : time_runs({k}, p, kRepeats)) times.push_back(round[0]);
        const double ns = median(times);
        std::printf("| %u | %u | %.2f, ±%.2f, %.0f | %.1f dB | %.1f dB | %+.3f dB | %.1f | %.1f |\n",
                    q, unsigned(pr.designed_taps != 0 ? pr.designed_taps : pr.taps), pr.pass_edge, pr.pass_db, pr.stop_db, f.sinad_worst,
                    f.rejection, f.passband, f.delay_frames, ns);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool make_only = argc == 4 && std::strcmp(argv[1], "--count-make") == 0;
    if (argc == 4 && (make_only || std::strcmp(argv[1], "--count") == 0)) {
        const int k = std::atoi(argv[2]), p = std::atoi(argv[3]);
        if (k < 0 || k >= kKindCount || p < 0 || p >= kPairCount) return 2;
        const uint64_t n = make_only ? counted_make(kKinds[k], kPairs[p])
                                     : counted_run(kKinds[k], kPairs[p]);
        std::printf("%llu\n", (unsigned long long)n);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--times") == 0) {
        std::printf("| pair | ours ns | Speex q4 ns | soxr HQ ns | × Speex q4 | × soxr HQ |\n"
                    "|---|---|---|---|---|---|\n");
        for (const rate_pair& p : kPairs) {
            row rows[kSoxr + 1];
            fill_times(time_runs({kKinds[kOurs], kKinds[kSpeex], kKinds[kSoxr]}, p, kRepeats),
                       rows, kSoxr + 1);
            std::printf("| %s | %.1f | %.1f | %.1f | %.2f | %.2f |\n", pair_name(p).c_str(),
                        rows[kOurs].ns, rows[kSpeex].ns, rows[kSoxr].ns, rows[kOurs].vs_speex,
                        rows[kOurs].vs_soxr);
        }
        return 0;
    }
    const bool callgrind = !(argc == 2 && std::strcmp(argv[1], "--no-callgrind") == 0);
    // Resolved here: in the child, /proc/self/exe would name valgrind itself.
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) std::snprintf(self, sizeof self, "%s", argv[0]);

    std::printf("## Converters side by side\n\nint16 in and out, pushed in chunks of 1024 frames;"
                " tones at −0.9 dBFS. Times are the median of %d runs of two seconds of input;"
                " the converters take turns within each run, and a ratio is the median over the runs of"
                " the other converter's time over this row's.\n",
                kRepeats);
    bool all = true;
    for (int pi = 0; pi < kPairCount; ++pi) {
        const rate_pair& p = kPairs[pi];
        row rows[kKindCount];
        for (int k = 0; k < kKindCount; ++k) {
            rows[k].q = measure_quality(kKinds[k], p);
            if (rows[k].q.ok && callgrind) {
                rows[k].instr = instructions_per_frame(self, "--count", k, pi);
                rows[k].make_instr = instructions_per_frame(self, "--count-make", k, pi);
            }
        }
        fill_times(time_runs({std::begin(kKinds), std::end(kKinds)}, p, kRepeats), rows, kKindCount);
        print_pair_table(p, rows);
        if (pi + 1 < kPairCount)  // the last pair is past any full table of phases
            all = print_goals(p, rows, pi == 0) && all;
        else
            print_goals(p, rows, false);
        std::fflush(stdout);
    }
    print_levels();
    std::printf("\nAll goals met on the listed pairs: %s\n", all ? "yes" : "no");
    return 0;
}
