// Records through the module's input stream, as the service does.
#pragma once

#include "tools/card.h"
#include "tools/report.h"

namespace harness {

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
