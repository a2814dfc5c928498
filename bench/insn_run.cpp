// One conversion, or one make, for an instruction counter that sees the whole
// process (bench/insn_count.c under qemu). Start-up, the input's making and
// create cost the same in two runs that differ only in how much is converted,
// so the caller takes the difference:
//
//   insn_run convert <kind> <pair> <seconds>   the first 1 or 2 s of two seconds of
//                                              input; prints "<output frames> <engine>"
//   insn_run make <pair> <count>               makes <count> of ours as create picks;
//                                              prints "<count> <kernel>"
//
// Kinds: ours (the kernel create picks), ours-scalar, speex (quality 4), soxr (HQ;
// its engine follows SOXR_USE_SIMD32 in the environment).

#include <soxr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/anchors.h"
#include "bench/subject.h"
#include "bench/workload.h"
#include "platform/resampler.h"
#include "resampler/kernel.h"

using namespace korvane_bench;

namespace {

const uint32_t kOurQuality = RESAMPLER_QUALITY_DEFAULT;
const int kSpeexQuality = 4;
const unsigned long kSoxrHq = SOXR_HQ;

const subject_kind kKinds[] = {
    {"ours", make_ours, &kOurQuality},
    {"ours-scalar", make_ours_forced, &korvane_rs::kKernelScalar},
    {"speex", make_speex, &kSpeexQuality},
    {"soxr", make_soxr, &kSoxrHq},
};

const subject_kind* find_kind(const char* name) {
    for (const subject_kind& k : kKinds)
        if (k.name == name) return &k;
    return nullptr;
}

int convert(const subject_kind& k, const rate_pair& p, double seconds) {
    // The whole input and room for all of it in either run, so that only the
    // converting differs.
    const std::vector<int16_t> in = workload(p, 2);
    std::vector<int16_t> out = room_for(p, in.size() / p.channels);
    std::unique_ptr<subject> s = k.make(p, k.arg);
    if (s == nullptr) return 1;
    const uint64_t made = feed(*s, p, in.data(), size_t(seconds * p.in), out);
    if (made == 0) return 1;
    std::printf("%llu %s\n", (unsigned long long)made, s->engine().c_str());
    return 0;
}

int make(const rate_pair& p, int count) {
    // Kept until exit: releasing them would add to the count.
    std::vector<std::unique_ptr<subject>> kept;
    for (int i = 0; i < count; ++i) {
        kept.push_back(make_ours(p, &kOurQuality));
        if (kept.back() == nullptr) return 1;
    }
    std::printf("%d %s\n", count, count > 0 ? kept[0]->engine().c_str() : "");
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "convert") == 0) {
        const subject_kind* k = find_kind(argv[2]);
        const int pair = std::atoi(argv[3]);
        const double seconds = std::atof(argv[4]);
        if (k == nullptr || pair < 0 || pair >= kPairCount || seconds <= 0 || seconds > 2) return 2;
        return convert(*k, kPairs[pair], seconds);
    }
    if (argc == 4 && std::strcmp(argv[1], "make") == 0) {
        const int pair = std::atoi(argv[2]), count = std::atoi(argv[3]);
        if (pair < 0 || pair >= kPairCount || count < 0) return 2;
        return make(kPairs[pair], count);
    }
    std::fprintf(stderr, "usage: insn_run convert <kind> <pair> <seconds> | make <pair> <count>\n");
    return 2;
}
