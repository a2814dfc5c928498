// Plays audio through the module's output stream onto the card, as the service
// does, and reports what reached the card.
#pragma once

#include <string>
#include <vector>

#include "tools/card.h"
#include "tools/test_signal.h"

namespace harness {

struct stream_facts {
    int format = 0;
    uint32_t channels = 0, rate = 0, latency_ms = 0;
    size_t buffer_bytes = 0;
};

struct play_result {
    stream_facts before, after;  // the output stream's answers around the start
    card_open card;
    uint64_t frames_given = 0;     // at 44100 Hz
    uint64_t frames_at_card = 0;   // at the card's rate
    unsigned underruns = 0;
    double seconds = 0;            // wall time of the writes
    double rate_at_card = 0;       // real time: fitted, 0 when not measured
    double first_frame_ms = -1;    // real time: first write to first frame at the card
    std::vector<int16_t> at_card;  // what reached it, interleaved
};

// sound is 16-bit stereo at 44100 Hz. The card's WAV is kept at wav_path (it
// appears when whole). false with *why; stop_asked() also ends it, as a failure.
bool play_through(const options& o, card_session& card, const audio& sound,
                  const std::string& wav_path, play_result* r, std::string* why);

// The module's last error line, for a failure that the module logged.
std::string last_module_error();

}  // namespace harness
