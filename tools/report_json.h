// The reports of play and record as one JSON object each, from the same figures
// as the text reports.
#pragma once

#include <string>
#include <vector>

#include "tools/report_figures.h"

namespace harness {

void print_play_json(const options& o, const card_session& card, const play_result& r,
                     const play_figures& f, const std::vector<std::string>& files,
                     const play_source& source);
void print_record_json(const options& o, const card_session& card, const record_result& r,
                       const record_figures& f, const std::vector<std::string>& files);

}  // namespace harness
