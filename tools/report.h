// The reports play, record and demo end with: text lines, or with --json one
// JSON object holding the same figures.
#pragma once

#include <string>
#include <vector>

#include "tools/audio_file.h"
#include "tools/playback.h"

namespace harness {

struct record_result {
    uint32_t requested_rate = 0;
    uint32_t stream_channels = 0;  // as the stream reports: 1 or 2
    size_t buffer_bytes = 0;
    card_open card;
    uint64_t frames_written = 0;   // at the requested rate
    uint64_t frames_from_card = 0;  // at the card's rate
    double seconds = 0;
    double rate_from_card = 0;      // real time: fitted, 0 when not measured
    double first_read_ms = -1;      // the first read's return after its call: the card's start
    unsigned overruns = 0;
    card_gone gone;                 // a real card pulled mid-recording
    double start_s = 0;             // the first read's call (CLOCK_MONOTONIC seconds)
    double converter_delay_ms = 0;  // the module's converter, card to stream; 0 without one
    bool stopped = false;           // SIGINT or SIGTERM ended the reads early
    audio recording;
    size_t tone_from_frame = 0;  // the simulated microphone's tone starts here
};

// What play was given, for its report; empty for the generated signal.
struct play_source {
    std::string path;
    std::string conversion;  // the one line saying what was converted, or ""
    std::string short_by;    // a file shorter than its header: what was read, or ""
};

// tones: the generated signal's steady tones, measured in what reached the card.
void report_play(const options& o, const card_session& card, const play_result& r,
                 const std::vector<tone_span>& tones, const std::vector<std::string>& files,
                 const play_source& source = {});
// tone_hz: what the simulated microphone heard; 0 for a real card.
void report_record(const options& o, const card_session& card, const record_result& r,
                   double tone_hz, const std::vector<std::string>& files);

// "within 0.1 %" and "under 500 ms", the limits the reports hold the card to.
constexpr double k_rate_tolerance = 0.001;
constexpr double k_first_frame_limit_ms = 500;

}  // namespace harness
