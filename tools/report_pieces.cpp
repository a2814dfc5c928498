/*
 * Holds the parts that the play and record reports have in common, in a text and a JSON form. The
 * print functions write straight to standard output, while the JSON ones return or extend a value
 * for the caller to place.
 */
#include "tools/report_pieces.h"

#include <cstdio>

#include "tools/file_convert.h"

namespace harness {

void print_card(const options& o, const card_session& card) {
    std::printf("card        %s: card %d, device %u, %s\n", card.profile().label.c_str(), card.card(),
                o.device, card_kind(o, card).c_str());
}

// The word card and the padded name fill 12 columns together, matching the other labels.
void print_open(const char* what, const card_open& c, const char* unopened) {
    if (!c.ready)
        std::printf("card %-7snot opened: %s\n", what, unopened);
    else
        std::printf("card %-7s%s, %u x %u frames of buffer\n", what, card_layout(c).c_str(),
                    c.period_size, c.period_count);
}

// Prints nothing unless a signal ended the run, so callers need no test of their own.
void print_stopped(double seconds) {
    if (!stop_signal_name().empty())
        std::printf("stopped     by %s after %.2f s; what was done is kept\n", stop_signal_name().c_str(),
                    seconds);
}

void print_files(const std::vector<std::string>& files) {
    for (size_t i = 0; i < files.size(); ++i)
        std::printf("%-12s%s\n", i == 0 ? "files" : "", files[i].c_str());
}

json_object card_json(const options& o, const card_session& card) {
    json_object j;
    j.string("profile", card.profile().label)
        .integer("card", card.card())
        .integer("device", o.device);
    return j.string("kind", card_kind(o, card));
}

// The unquoted null must be inserted with raw. A direction that was not opened has no layout worth
// reporting.
std::string open_json(const card_open& c) {
    if (!c.ready) return "null";
    return json_object()
        .integer("rate", c.rate)
        .string("format", card_format(c))
        .integer("channels", c.channels)
        .integer("period_size", c.period_size)
        .integer("period_count", c.period_count)
        .text();
}

void stopped_json(json_object* j) { j->string_or_null("stopped", stop_signal_name()); }

}  // namespace harness
