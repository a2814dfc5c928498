/*
 * Rebuilds what a capture hears from a log of playback runs. loop_started appends a run and
 * loop_closed bounds its end. For each captured frame, loop_fill works out its recording time,
 * steps back by the delay, asks sounding() which played frame falls there, and copies that frame
 * from the handle's stored track. Runs must be appended in order of start time, because the search
 * relies on it.
 */
#include "host/sim_loop.h"

#include <cstring>
#include <limits>

#include "host/card_format.h"

namespace host {

namespace {

constexpr int64_t k_ns_per_s = 1000000000;

// The played frame sounding at t_ns: its run, and its index in the run's track;
// null when nothing played then.
const loop_run* sounding(const std::vector<loop_run>& runs, int64_t t_ns, uint64_t* frame) {
    // Newest first: the latest run started by t_ns decides alone, and if it has ended the answer
    // is silence, with no look at older runs.
    for (size_t i = runs.size(); i-- > 0;) {
        const loop_run& r = runs[i];
        if (r.start_ns > t_ns) continue;
        if (t_ns >= r.end_ns) return nullptr;
        // At 192 kHz the product stays within 64 bits for a run of over a day.
        *frame = r.first_frame + uint64_t(t_ns - r.start_ns) * r.rate / k_ns_per_s;
        // A later run of the same handle starts at the first frame this one never reached. If a
        // run from frame 0 at 48000 Hz dried up and the next begins at frame 48000, then 1.5 s in
        // the index is 72000, which falls in the gap and is silent.
        for (size_t j = i + 1; j < runs.size(); ++j)
            if (runs[j].handle == r.handle && *frame >= runs[j].first_frame) return nullptr;
        return &r;
    }
    return nullptr;
}

}  // namespace

// The end stays open at the largest time until loop_closed lowers it.
void loop_started(std::vector<loop_run>& runs, const pcm& h, int64_t start_ns, uint64_t first_frame) {
    runs.push_back({h.id, start_ns, first_frame, h.config.rate, h.config.channels,
                    std::numeric_limits<int64_t>::max()});
}

void loop_closed(std::vector<loop_run>& runs, int handle, int64_t now_ns) {
    // Only ends later than now_ns move, so runs closed earlier keep their end.
    for (loop_run& r : runs)
        if (r.handle == handle && r.end_ns > now_ns) r.end_ns = now_ns;
}

void loop_fill(const std::vector<loop_run>& runs, const std::map<int, played_track>& played,
               int64_t delay_ns, const pcm& capture, uint64_t first_frame, void* data, unsigned bytes) {
    std::memset(data, 0, bytes);  // every format's silence is all zero bytes
    const unsigned width = card_sample_bytes(capture.format);
    const unsigned channels = capture.config.channels;
    const uint64_t frames = bytes / (uint64_t(width) * channels);
    auto* at = static_cast<uint8_t*>(data);
    for (uint64_t f = 0; f < frames; ++f, at += width * channels) {
        const uint64_t n = first_frame + f;
        // Whole seconds and the remainder are scaled apart to keep the products small: frame 72000
        // at 48000 Hz gives 1 s + 0.5 s.
        const int64_t recorded = capture.capture_start_ns + int64_t(n / capture.config.rate * k_ns_per_s +
                                                                    n % capture.config.rate * k_ns_per_s /
                                                                        capture.config.rate);
        uint64_t frame = 0;
        // Frames are matched by time, not by index, so the two rates may differ: with no delay and
        // a common start, capture frame 480 at 48000 Hz lands on played frame 441 at 44100 Hz.
        // There is no interpolation.
        const loop_run* r = sounding(runs, recorded - delay_ns, &frame);
        if (r == nullptr) continue;
        const auto track = played.find(r->handle);
        if (track == played.end()) continue;
        const played_track& t = track->second;
        const unsigned from_width = card_sample_bytes(t.format);
        const size_t first = size_t(frame) * r->channels * from_width;
        if (first + size_t(r->channels) * from_width > t.bytes.size()) continue;  // not written: the card ran dry
        for (unsigned c = 0; c < channels && c < r->channels; ++c)
            card_sample_put(capture.format, card_sample_get(t.format, t.bytes.data() + first + c * from_width),
                            at + c * width);
    }
}

}  // namespace host
