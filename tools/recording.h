// Records through the module's input stream, as the service does.
#pragma once

#include "tools/card.h"
#include "tools/report.h"

namespace harness {

// Opens an input stream at rate and reads seconds of audio into r->recording.
// On the simulated card the microphone hears a tone of tone_hz at half of full
// scale. false with *why; stop_asked() also ends it, as a failure.
bool record_through(const options& o, card_session& card, uint32_t rate, double seconds,
                    double tone_hz, record_result* r, std::string* why);

}  // namespace harness
