// The ARMv7 leg: instructions per output frame of ours and the anchors under
// qemu-arm, counted by the insn_count plugin around the cross-built insn_run, on
// the same signal and chunking as the x86-64 leg. Prints a Markdown table and the
// goal lines.
//
//   arm_leg --qemu "<qemu-arm and its options>" --plugin <libinsn_count.so>
//           --run <ARMv7 insn_run> [--loop <ARMv7 insn_loop>] [--pair <n>] [--kind <k>]
//           [--jobs <n>]
//
// --loop first checks the counter on a loop of six instructions.
// --pair limits it to one of the benchmark's pairs (0-7, in converter_bench's
// order); --kind, with --pair, to one column (ours, ours-scalar, speex, soxr,
// soxr-neon), printed as one line. --jobs runs that many emulators at once (6).

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/subject.h"

using namespace korvane_bench;

namespace {

struct column {
    const char* name;     // as --kind takes it
    const char* heading;  // in the table
    const char* run;      // insn_run's kind
    bool simd32;          // soxr's NEON engine asked for
    const char* engine;   // what the run must report it ran
};

const column kColumns[] = {
    {"ours", "ours NEON", "ours", false, "neon"},
    {"ours-scalar", "ours scalar", "ours-scalar", false, "scalar"},
    {"speex", "Speex q4", "speex", false, ""},
    {"soxr", "soxr HQ (cr32)", "soxr", false, "cr32"},
    {"soxr-neon", "soxr HQ NEON (cr32s)", "soxr", true, "cr32s"},
};
constexpr int kColumnCount = int(sizeof(kColumns) / sizeof(kColumns[0]));
constexpr int kOursNeon = 0, kSpeex = 2, kSoxrNeon = 4;

struct options {
    std::string qemu, plugin, run, loop;
    int pair = -1;
    int kind = -1;
    int jobs = 6;
};

// One emulated run: its arguments to insn_run, and what it printed and counted.
struct job {
    std::string args;
    bool simd32 = false;
    bool ok = false;
    unsigned long long printed = 0, instructions = 0;
    std::string engine;
};

// `prog` run with `args` under the counter.
void run_job(const options& o, const std::string& prog, job& j, int id) {
    const std::string log = "/tmp/korvane_arm_leg." + std::to_string(getpid()) + "." +
                            std::to_string(id);
    const std::string cmd = o.qemu + (j.simd32 ? " -E SOXR_USE_SIMD32=1" : "") +
                            " -d plugin -D " + log + " -plugin '" + o.plugin + "' '" + prog +
                            "' " + j.args;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) return;
    char engine[64] = {};
    const int got = std::fscanf(pipe, "%llu %63s", &j.printed, engine);
    const bool exited = pclose(pipe) == 0;
    j.engine = got == 2 ? engine : "";
    std::ifstream f(log);
    std::string word;
    while (f >> word)
        if (word == "instructions") f >> j.instructions;
    std::remove(log.c_str());
    j.ok = exited && j.instructions > 0 && (got >= 1 || prog != o.run);
}

// Runs every job, up to o.jobs at once.
void run_all(const options& o, std::vector<job>& jobs) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < o.jobs; ++w)
        workers.emplace_back([&] {
            for (size_t i; (i = next++) < jobs.size();) run_job(o, o.run, jobs[i], int(i));
        });
    for (std::thread& t : workers) t.join();
}

// The jobs of one pair: for each column a run of one second of input and one of
// two, then ours made zero times and once.
constexpr int kJobsPerPair = 2 * kColumnCount + 2;

void add_pair_jobs(int pair, std::vector<job>& jobs) {
    for (const column& c : kColumns)
        for (const char* seconds : {"1", "2"}) {
            job j;
            j.args = std::string("convert ") + c.run + " " + std::to_string(pair) + " " + seconds;
            j.simd32 = c.simd32;
            jobs.push_back(j);
        }
    for (const char* count : {"0", "1"}) {
        job j;
        j.args = "make " + std::to_string(pair) + " " + count;
        jobs.push_back(j);
    }
}

// The second second's instructions over its output frames; negative when a run
// failed or ran another engine than the column's.
double per_frame(const column& c, const job& one, const job& two) {
    if (!one.ok || !two.ok || two.printed <= one.printed) return -1;
    if (c.engine[0] != '\0' && (one.engine != c.engine || two.engine != c.engine)) return -1;
    return double(two.instructions - one.instructions) / double(two.printed - one.printed);
}

std::string num(double v, const char* fmt) {
    if (v < 0) return "—";
    char b[32];
    std::snprintf(b, sizeof b, fmt, v);
    return b;
}

struct pair_figures {
    double ipf[kColumnCount];
    double make = -1;  // instructions to make one of ours
    std::string engines;
};

pair_figures figures(const job* j) {
    pair_figures f;
    for (int c = 0; c < kColumnCount; ++c) {
        f.ipf[c] = per_frame(kColumns[c], j[2 * c], j[2 * c + 1]);
        if (f.ipf[c] < 0 && j[2 * c + 1].ok)
            f.engines += std::string(" ") + kColumns[c].name + " ran " + j[2 * c + 1].engine + ";";
    }
    const job& none = j[2 * kColumnCount];
    const job& once = j[2 * kColumnCount + 1];
    if (none.ok && once.ok && once.instructions > none.instructions)
        f.make = double(once.instructions - none.instructions);
    return f;
}

double ratio(double a, double b) { return a > 0 && b > 0 ? a / b : -1; }

// The goal lines of one pair; returns whether all held.
bool print_goals(const rate_pair& p, const pair_figures& f) {
    const double vs_soxr = ratio(f.ipf[kOursNeon], f.ipf[kSoxrNeon]);
    const double vs_speex = ratio(f.ipf[kOursNeon], f.ipf[kSpeex]);
    struct goal {
        const char* what;
        bool met;
        std::string detail;
    };
    const goal goals[] = {
        {"at most 2/3 of soxr HQ NEON's instructions", vs_soxr >= 0 && vs_soxr <= 2.0 / 3,
         num(vs_soxr, "%.3f") + " ×"},
        {"at most 1/5 of Speex q4's", vs_speex >= 0 && vs_speex <= 0.2,
         num(vs_speex, "%.3f") + " ×"},
        {"making one costs at most 2 M instructions", f.make >= 0 && f.make <= 2e6,
         num(f.make / 1e6, "%.2f") + " M"},
    };
    bool all = true;
    std::printf("\nGoals on %s, ARMv7:", pair_name(p).c_str());
    for (const goal& g : goals) {
        std::printf(" %s %s (%s);", g.met ? "✔" : "✘", g.what, g.detail.c_str());
        all = all && g.met;
    }
    std::printf("\n");
    return all;
}

void print_table(const std::vector<int>& pairs, const std::vector<pair_figures>& figs) {
    std::printf("\n| pair |");
    for (const column& c : kColumns) std::printf(" %s |", c.heading);
    std::printf(" ours / soxr HQ NEON | instructions to make ours |\n|---|");
    for (int c = 0; c < kColumnCount; ++c) std::printf("---|");
    std::printf("---|---|\n");
    for (size_t i = 0; i < pairs.size(); ++i) {
        const pair_figures& f = figs[i];
        std::printf("| %s |", pair_name(kPairs[pairs[i]]).c_str());
        for (int c = 0; c < kColumnCount; ++c) std::printf(" %s |", num(f.ipf[c], "%.1f").c_str());
        std::printf(" %s | %s |\n", num(ratio(f.ipf[kOursNeon], f.ipf[kSoxrNeon]), "%.2f").c_str(),
                    num(f.make / 1e6, "%.2f M").c_str());
    }
    for (size_t i = 0; i < pairs.size(); ++i)
        if (!figs[i].engines.empty())
            std::printf("\nNot counted on %s:%s\n", pair_name(kPairs[pairs[i]]).c_str(),
                        figs[i].engines.c_str());
}

bool parse(int argc, char** argv, options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--qemu") o.qemu = value;
        else if (flag == "--plugin") o.plugin = value;
        else if (flag == "--run") o.run = value;
        else if (flag == "--loop") o.loop = value;
        else if (flag == "--pair") o.pair = std::atoi(value.c_str());
        else if (flag == "--jobs") o.jobs = std::max(1, std::atoi(value.c_str()));
        else if (flag == "--kind") {
            for (int c = 0; c < kColumnCount; ++c)
                if (value == kColumns[c].name) o.kind = c;
            if (o.kind < 0) return false;
        } else return false;
    }
    return argc % 2 == 1 && !o.qemu.empty() && !o.plugin.empty() && !o.run.empty() &&
           o.pair < kPairCount && (o.kind < 0 || o.pair >= 0);
}

// The loop's instructions per iteration over a million more iterations: 6 when
// the counter counts every instruction once.
void print_loop_check(const options& o) {
    job once, twice;
    once.args = "1000000";
    twice.args = "2000000";
    run_job(o, o.loop, once, -1);
    run_job(o, o.loop, twice, -2);
    const double v = once.ok && twice.ok
                         ? (double(twice.instructions) - double(once.instructions)) / 1e6
                         : -1;
    std::printf("\nThe counter's check: a loop of six instructions counts %s instructions per"
                " iteration.\n", num(v, "%.6f").c_str());
}

// One column on one pair, as one line.
int print_one(const options& o) {
    std::vector<job> jobs;
    add_pair_jobs(o.pair, jobs);
    const column& c = kColumns[o.kind];
    std::vector<job> two(jobs.begin() + 2 * o.kind, jobs.begin() + 2 * o.kind + 2);
    run_all(o, two);
    const double v = per_frame(c, two[0], two[1]);
    std::printf("%s %s: %s instructions per output frame (%s)\n", pair_name(kPairs[o.pair]).c_str(),
                c.name, num(v, "%.1f").c_str(), two[1].engine.c_str());
    return v < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: arm_leg --qemu CMD --plugin SO --run PROG [--pair N]"
                             " [--kind K] [--jobs N]\n");
        return 2;
    }
    if (o.kind >= 0 && o.pair >= 0) return print_one(o);
    std::vector<int> pairs;
    for (int p = 0; p < kPairCount; ++p)
        if (o.pair < 0 || o.pair == p) pairs.push_back(p);
    std::vector<job> jobs;
    for (int p : pairs) add_pair_jobs(p, jobs);
    run_all(o, jobs);
    std::vector<pair_figures> figs;
    for (size_t i = 0; i < pairs.size(); ++i) figs.push_back(figures(&jobs[i * kJobsPerPair]));

    std::printf("\n## ARMv7: instructions under qemu-arm\n\nInstructions per output frame, counted"
                " by a qemu plugin over the second second of two seconds of the x86-64 leg's"
                " signal (1024-frame chunks, int16): the count of a run converting two seconds"
                " less that of one converting the first, over the frames the second made."
                " Making one: a run that makes one of ours less one that makes none.\n");
    if (!o.loop.empty()) print_loop_check(o);
    print_table(pairs, figs);
    bool all = true;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const bool met = print_goals(kPairs[pairs[i]], figs[i]);
        if (pairs[i] + 1 < kPairCount) all = met && all;  // as the x86-64 leg
    }
    std::printf("\nAll ARMv7 goals met on the listed pairs: %s\n", all ? "yes" : "no");
    return 0;
}
