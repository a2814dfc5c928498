// The round trip run as the service runs it: the module's output stream and
// input stream at once, each on its own thread, the mark train written to one
// and the echoes read from the other; then each mark found and timed.
#pragma once

#include <string>
#include <vector>

#include "tools/audio.h"
#include "tools/card.h"
#include "tools/latency.h"

namespace harness {

struct latency_result {
    card_open out, in;
    uint32_t in_rate = 0;
    unsigned in_channels = 0;
    size_t write_frames = 0, read_frames = 0;  // the streams' buffer sizes, in frames
    unsigned marks = 0;
    std::vector<size_t> mark_at;     // each mark's first frame in the train, at 44100 Hz
    std::vector<double> written_s;  // each mark's write call (monotonic seconds)
    std::vector<double> echo_at;    // its echo's first frame in the recording; -1: not found
    std::vector<double> round_trip_ms;  // of the marks found, in order
    stream_clock in_clock;
    // The starts: the first write's call to the card's first frame, and the
    // first read's wait beyond the audio it returned.
    double out_start_ms = 0, in_start_ms = 0;
    double out_converter_ms = 0, in_converter_ms = 0;
    unsigned underruns = 0, overruns = 0;
    bool stopped = false;
    double seconds = 0;  // from the streams' start until both ended
    audio train, recording;
};

// false with *why (a stream that did not open or start, a write or read that failed).
bool run_latency(const options& o, card_session& card, uint32_t in_rate, unsigned marks,
                 latency_result* r, std::string* why);

}  // namespace harness
