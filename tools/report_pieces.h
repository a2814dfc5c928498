// Pieces every report shares: the card's line and a direction's open, the stop
// and the files, as text ("card        ..." and "card out    ...") and as JSON.
#pragma once

#include <string>
#include <vector>

#include "tools/json.h"
#include "tools/report_figures.h"

namespace harness {

void print_card(const options& o, const card_session& card);
// unopened: why the card was not opened, when it was not.
void print_open(const char* what, const card_open& c, const char* unopened);
void print_stopped(double seconds);
void print_files(const std::vector<std::string>& files);

json_object card_json(const options& o, const card_session& card);
std::string open_json(const card_open& c);  // "null" for a direction not opened
void stopped_json(json_object* j);

}  // namespace harness
