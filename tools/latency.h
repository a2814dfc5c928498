// The round trip's measure: a train of marks written to the output stream, and
// each one's echo found in what the input stream read, both timed on the
// monotonic clock.
//
// Each mark is a short chirp (a Hann-windowed sweep from 500 to 5000 Hz): its
// energy lies in a band both converters pass at every stream rate from 16 kHz
// up, so the echo keeps its shape and its correlation peak is sharp, and it is
// defined in continuous time, so the template it is searched with is drawn
// exactly at the input's rate. A click would spread over the whole band and be
// cut by a 16 kHz capture's converter; a maximum-length sequence suits a
// continuous measure, not marks told apart one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace harness {

constexpr double k_mark_ms = 10;       // one chirp's length
// Longer than a round trip through both card buffers, both converters and two
// periods (214 ms at 48000 Hz): each echo comes back before the next mark.
constexpr double k_mark_every_ms = 250;
constexpr double k_lead_ms = 600;      // silence first: both streams running steadily
constexpr double k_tail_ms = 400;      // silence after: the last echo comes back

// The signal written: 16-bit stereo at rate, silence with marks; each mark
// starts on a multiple of chunk_frames (the writes' size), so a write's call
// hands it over. mark_at gets each mark's first frame.
std::vector<int16_t> mark_train(unsigned marks, uint32_t rate, size_t chunk_frames,
                                std::vector<size_t>* mark_at);

// The input stream's clock, from its reads: each read's return (seconds) and
// the frames read by then. A read hands over many frames at once; each frame is
// timed at its place in the stream, on a line of the reads' fitted rate through
// the earliest of them: when the stream had it at the soonest.
struct stream_clock {
    double at_s = 0;      // frame 0's time
    double per_frame = 0;  // seconds per frame
    double time_of(double frame) const { return at_s + frame * per_frame; }
};
// false with too few reads to fit (3); nominal_rate stands in when they show no spread.
bool fit_clock(const std::vector<double>& returned_s, const std::vector<double>& frames,
               double nominal_rate, stream_clock* out);

// Where the mark sounds in one channel of interleaved samples at rate, searched
// from frame from to frame to: its first frame (with a fraction, from the peak's
// neighbours), or -1 when nothing there looks like it (normalised correlation
// under 0.5).
double find_mark(const std::vector<int16_t>& samples, unsigned channels, uint32_t rate, size_t from,
                 size_t to);

struct spread {
    double median = 0, min = 0, max = 0;
};
spread spread_of(std::vector<double> values);  // zeros when empty

}  // namespace harness
