// Records through the module's input stream, as the service does.
#pragma once

#include "tools/card.h"
#include "tools/audio.h"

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

// Opens an input stream at rate and reads seconds of audio into r->recording.
// On the simulated card the microphone hears a tone of tone_hz at half of full
// scale. false with *why; stop_asked() also ends it, as a failure.
// The delay of the converter the module puts between from_rate and to_rate on
// channels: the platform's converter at the quality the module asks of it; 0
// for equal rates.
double converter_delay_ms(uint32_t from_rate, uint32_t to_rate, unsigned channels);

bool record_through(const options& o, card_session& card, uint32_t rate, double seconds,
                    double tone_hz, record_result* r, std::string* why);

}  // namespace harness
