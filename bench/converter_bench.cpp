// Our converter beside the ones a user would pick instead, on the same signals in
// one run: prints a Markdown report with a table per pair, our quality levels, and
// whether each goal holds. Kinds are numbered as the report's rows: ours as create
// picks (0), each other kernel the CPU has, forced, then the anchors.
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
#include "platform/resampler.h"
#include "resampler/kernel.h"
#include "resampler/quality.h"

using namespace korvane_bench;

namespace {

constexpr int kRepeats = 9;
constexpr double kDelayResolution = 0.05;  // output frames

const uint32_t kOurQuality = RESAMPLER_QUALITY_DEFAULT;
const int kSpeexQuality = 4;
const unsigned long kSoxrHq = SOXR_HQ, kSoxrMq = SOXR_MQ;
const int kSrcMedium = SRC_SINC_MEDIUM_QUALITY;

// Ours as create picks for this CPU first (the row the goals are judged on), then
// each other kernel the CPU has, forced, then the anchors; ratios are taken
// against Speex q4's and soxr HQ's rows.
struct kind_list {
    std::vector<subject_kind> all;
    int speex = -1, soxr = -1;
    int sse2 = -1;  // ours on SSE2, picked or forced, where the CPU has it
};

const kind_list& kinds() {
    static const kind_list list = [] {
        kind_list l;
        const uint32_t cpu = korvane_rs::cpu_features();
        const korvane_rs::kernel& picked = korvane_rs::pick_kernel(cpu);
        const std::string quality = ", quality " + std::to_string(kOurQuality);
        l.all.push_back({std::string("ours ") + picked.name + quality, make_ours, &kOurQuality});
        if (std::strcmp(picked.name, "sse2") == 0) l.sse2 = 0;
        const korvane_rs::kernel_list ks = korvane_rs::all_kernels();
        for (size_t i = 0; i < ks.count; ++i) {
            const korvane_rs::kernel* k = ks.entries[i];
            if (k == &picked || (k->needs & cpu) != k->needs) continue;
            if (std::strcmp(k->name, "sse2") == 0) l.sse2 = int(l.all.size());
            l.all.push_back({std::string("ours ") + k->name + " (forced)" + quality,
                             make_ours_forced, k});
        }
        l.speex = int(l.all.size());
        l.all.push_back({"Speex resampler, quality 4", make_speex, &kSpeexQuality});
        l.soxr = int(l.all.size());
        l.all.push_back({"soxr HQ", make_soxr, &kSoxrHq});
        l.all.push_back({"soxr MQ", make_soxr, &kSoxrMq});
        l.all.push_back({"libsamplerate, sinc medium", make_src, &kSrcMedium});
        return l;
    }();
    return list;
}
constexpr int kOurs = 0;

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
// `speex` and `soxr` are those rows' places in the rounds.
void fill_times(const std::vector<std::vector<double>>& runs, std::vector<row>& rows, int speex,
                int soxr) {
    for (size_t k = 0; k < rows.size(); ++k) {
        std::vector<double> ns, vs_speex, vs_soxr;
        for (const std::vector<double>& round : runs) {
            if (round[k] <= 0) continue;
            ns.push_back(round[k]);
            if (round[speex] > 0) vs_speex.push_back(round[speex] / round[k]);
            if (round[soxr] > 0) vs_soxr.push_back(round[soxr] / round[k]);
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

std::string num(double v, const char* fmt) {
    if (v < 0) return "—";
    char b[32];
    std::snprintf(b, sizeof b, fmt, v);
    return b;
}

void print_pair_table(const rate_pair& p, const std::vector<row>& rows) {
    const std::vector<subject_kind>& all = kinds().all;
    std::printf("\n### %s\n\n", pair_name(p).c_str());
    std::printf("| converter | SINAD 997 Hz | worst SINAD (at Hz) | rejection (worst tone, Hz) |"
                " passband up to %.0f Hz | delay (output frames) | ns per output frame |"
                " × Speex q4 | × soxr HQ | instructions per output frame | × soxr HQ in"
                " instructions | instructions to make one |\n",
                0.9 * std::min(p.in, p.out) / 2);
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (size_t k = 0; k < rows.size(); ++k) {
        const row& r = rows[k];
        if (!r.q.ok) {
            std::printf("| %s | cannot serve this pair | | | | | | | | | | |\n",
                        all[k].name.c_str());
            continue;
        }
        const double vs_speex = r.vs_speex, vs_soxr = r.vs_soxr;
        std::printf("| %s | %.1f dB | %.1f dB (%.0f) | %.1f dB (%.0f) | %+.3f dB | %.1f | %s |"
                    " %s | %s | %s | %s | %s |\n",
                    all[k].name.c_str(), r.q.sinad_997, r.q.sinad_worst, r.q.sinad_worst_hz,
                    r.q.rejection, r.q.rejection_hz, r.q.passband, r.q.delay_frames,
                    num(r.ns, "%.1f").c_str(), num(vs_speex, "%.2f").c_str(),
                    num(vs_soxr, "%.2f").c_str(), num(r.instr, "%.0f").c_str(),
                    num(instr_ratio(rows[kinds().soxr], r), "%.2f").c_str(),
                    num(r.make_instr / 1e6, "%.2f M").c_str());
    }
    std::printf("| bound: int16 in and out | %.1f dB | %.1f dB | — | 0 | 0 | — | | | |\n",
                sinad_bound_db(p), sinad_bound_db(p));
}

struct goal {
    std::string what;
    bool met;
    std::string detail;
};

// Ours as create picks, on the pair.
std::vector<goal> picked_goals(const rate_pair& p, const std::vector<row>& rows) {
    const row& us = rows[kOurs];
    const row& speex = rows[kinds().speex];
    const row& soxr = rows[kinds().soxr];
    const double bound = sinad_bound_db(p);
    return {
        {"worst SINAD within 0.5 dB of the int16 bound", us.q.sinad_worst >= bound - 0.5,
         num(us.q.sinad_worst, "%.2f") + " dB against " + num(bound, "%.2f") + " dB"},
        {"rejection at least 110 dB", us.q.rejection >= 110, num(us.q.rejection, "%.1f") + " dB"},
        {"passband within ±0.02 dB", std::abs(us.q.passband) <= 0.02,
         num(std::abs(us.q.passband), "%.4f") + " dB"},
        // Within the delay measurement's own resolution (its known-answer test).
        {"delay at most 2 × Speex q4's",
         us.q.delay_frames <= 2 * speex.q.delay_frames + kDelayResolution,
         num(us.q.delay_frames, "%.1f") + " against " +
             num(2 * speex.q.delay_frames, "%.1f") + " frames"},
        {"faster than soxr HQ", us.vs_soxr > 1, num(us.vs_soxr, "%.2f") + " ×"},
        {"fewer instructions per frame than soxr HQ", instr_ratio(soxr, us) >= 1,
         num(us.instr, "%.0f") + " against " + num(soxr.instr, "%.0f")},
        {"making one costs at most 2 M instructions", us.make_instr >= 0 && us.make_instr <= 2e6,
         num(us.make_instr / 1e6, "%.2f") + " M"},
        {"at least 5 × Speex q4", us.vs_speex >= 5, num(us.vs_speex, "%.2f") + " ×"},
        {"at least 1.5 × soxr HQ", us.vs_soxr >= 1.5, num(us.vs_soxr, "%.2f") + " ×"},
    };
}

// One line of goals on the pair: the picked kernel's, then SSE2's where the CPU
// has it; returns whether all held.
bool print_goals(const rate_pair& p, const std::vector<row>& rows) {
    std::vector<goal> goals = picked_goals(p, rows);
    if (kinds().sse2 >= 0) {
        const row& sse2 = rows[kinds().sse2];
        goals.push_back({"SSE2 forced: at least 1.0 × soxr HQ in time", sse2.vs_soxr >= 1.0,
                         num(sse2.vs_soxr, "%.2f") + " ×"});
        goals.push_back({"SSE2 forced: at least 5 × Speex q4", sse2.vs_speex >= 5,
                         num(sse2.vs_speex, "%.2f") + " ×"});
    }
    bool all = true;
    std::printf("\nGoals on %s:", pair_name(p).c_str());
    for (const goal& g : goals) {
        std::printf(" %s %s (%s);", g.met ? "✔" : "✘", g.what.c_str(), g.detail.c_str());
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
    const std::vector<subject_kind>& all_kinds = kinds().all;
    const int kind_count = int(all_kinds.size()), speex = kinds().speex, soxr = kinds().soxr;
    const bool make_only = argc == 4 && std::strcmp(argv[1], "--count-make") == 0;
    if (argc == 4 && (make_only || std::strcmp(argv[1], "--count") == 0)) {
        const int k = std::atoi(argv[2]), p = std::atoi(argv[3]);
        if (k < 0 || k >= kind_count || p < 0 || p >= kPairCount) return 2;
        const uint64_t n = make_only ? counted_make(all_kinds[k], kPairs[p])
                                     : counted_run(all_kinds[k], kPairs[p]);
        std::printf("%llu\n", (unsigned long long)n);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--times") == 0) {
        std::printf("| pair | ours ns | Speex q4 ns | soxr HQ ns | × Speex q4 | × soxr HQ |\n"
                    "|---|---|---|---|---|---|\n");
        for (int pi = 0; pi < kPairCount; ++pi) {
            const rate_pair& p = kPairs[pi];
            std::vector<row> rows(3);
            fill_times(time_runs({all_kinds[kOurs], all_kinds[speex], all_kinds[soxr]}, p, kRepeats),
                       rows, 1, 2);
            std::printf("| %s | %.1f | %.1f | %.1f | %.2f | %.2f |\n", pair_name(p).c_str(),
                        rows[0].ns, rows[1].ns, rows[2].ns, rows[0].vs_speex, rows[0].vs_soxr);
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
                " the other converter's time over this row's. Ours runs each kernel this CPU has:"
                " first as create picks it (the row the goals are judged on), then each other"
                " one forced through create's features mask.\n",
                kRepeats);
    bool all = true;
    for (int pi = 0; pi < kPairCount; ++pi) {
        const rate_pair& p = kPairs[pi];
        std::vector<row> rows(all_kinds.size());
        for (int k = 0; k < kind_count; ++k) {
            rows[k].q = measure_quality(all_kinds[k], p);
            if (rows[k].q.ok && callgrind) {
                rows[k].instr = instructions_per_frame(self, "--count", k, pi);
                rows[k].make_instr = instructions_per_frame(self, "--count-make", k, pi);
            }
        }
        fill_times(time_runs(all_kinds, p, kRepeats), rows, speex, soxr);
        print_pair_table(p, rows);
        const bool met = print_goals(p, rows);
        // The last pair is past any full table of phases.
        if (pi + 1 < kPairCount) all = met && all;
        std::fflush(stdout);
    }
    print_levels();
    std::printf("\nAll goals met on the listed pairs: %s\n", all ? "yes" : "no");
    return 0;
}
