// The reports play, record and demo end with: text lines, or with --json one
// JSON object holding the same figures.
#pragma once

#include <string>
#include <vector>

#include "tools/report_figures.h"

namespace harness {

// tones: the generated signal's steady tones, measured in what reached the card.
// Returns the figures the report gave.
play_figures report_play(const options& o, const card_session& card, const play_result& r,
                 const std::vector<tone_span>& tones, const std::vector<std::string>& files,
                 const play_source& source = {});
// tone_hz: what the simulated microphone heard; 0 for a real card.
record_figures report_record(const options& o, const card_session& card, const record_result& r,
                   double tone_hz, const std::vector<std::string>& files);

}  // namespace harness
