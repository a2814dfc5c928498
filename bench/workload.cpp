/*
 * Builds the shared input and an output buffer sized up front, so that feed writes straight into
 * it and allocates nothing itself while being measured.
 */
#include "bench/workload.h"

#include <algorithm>

#include "bench/measure.h"

namespace korvane_bench {

std::vector<int16_t> workload(const rate_pair& p, double seconds) {
    return tone(p, 997, size_t(seconds * p.in));
}

std::vector<int16_t> room_for(const rate_pair& p, size_t in_frames) {
    // For 88200 stereo frames from 44100 to 48000: (96000 + 4096) * 2 = 200192 samples.
    return std::vector<int16_t>((size_t(double(in_frames) * p.out / p.in) + 4096) * p.channels);
}

uint64_t feed(subject& s, const rate_pair& p, const int16_t* in, size_t frames,
              std::vector<int16_t>& out) {
    const unsigned ch = p.channels;
    const size_t cap = out.size() / ch;
    size_t pos = 0, made_total = 0;
    while (pos < frames) {
        const size_t end = std::min(frames, pos + kWorkChunk);
        while (pos < end) {
            size_t used = 0, made = 0;
            // Output is appended at made_total and the room shrinks to match; a full buffer that
            // halts all progress counts as a stall.
            if (!s.process(in + pos * ch, end - pos, out.data() + made_total * ch,
                           cap - made_total, used, made) ||
                (used == 0 && made == 0))
                return 0;
            pos += used;
            made_total += made;
        }
    }
    return made_total;
}

}  // namespace korvane_bench
