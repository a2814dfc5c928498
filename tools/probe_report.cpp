/*
 * Prints the probe's results as aligned text: the profile and devices first, then the output and
 * input directions, then the module's log. It works only from the results passed in and the
 * collected log lines, so both probes must have finished before it runs.
 */
#include "tools/probe_report.h"

#include <cstdio>

#include "tools/codes.h"
#include "tools/module_host.h"

namespace harness {

namespace {

void print_stream(const char* when, const stream_facts& s, bool capture) {
    // Held in a named string because printf below takes its c_str(), which must stay valid through
    // that call.
    const std::string latency =
        capture ? "(no such slot on an input stream)" : std::to_string(s.latency_ms) + " ms";
    // The label is padded to 13, so the text after it starts in column 17, in line with the card
    // rows below: two spaces, "card" and ten more spaces. A label longer than 13 characters would
    // break that.
    std::printf(
        "  %-13s format %d (%s), channel mask 0x%x (%s), %u Hz, buffer %zu bytes, latency %s\n",
        when, s.format, format_name(s.format).c_str(), s.channels,
        channel_mask_name(s.channels, capture).c_str(), s.rate, s.buffer_bytes, latency.c_str());
}

void print_direction(const direction_probe& p) {
    std::printf("%s stream\n", p.capture ? "input" : "output");
    // Only this direction is cut short; print_probe still goes on to the other one and the log.
    if (p.open_status != 0) {
        std::printf("  open at %u Hz failed: %s\n", p.asked_rate,
                    errno_text(p.open_status).c_str());
        return;
    }
    print_stream("before start", p.before, p.capture);
    print_stream("after start", p.after, p.capture);
    const card_open& c = p.card;
    // tried is tested before ready, since a card that was never opened is not ready either and
    // would otherwise read as a failed open.
    if (!c.tried) std::printf("  card          not opened\n");
    else if (!c.ready) std::printf("  card          the open failed\n");
    else
        std::printf("  card          %s\n", card_layout(c).c_str());
}

}  // namespace

void print_probe(const card_session& card, uint32_t devices, const direction_probe& out,
                 const direction_probe& in) {
    std::printf("profile %s, card %d\n", card.profile().label.c_str(), card.card());
    std::printf("device  supported devices 0x%x (%s)\n", devices, devices_name(devices).c_str());
    print_direction(out);
    print_direction(in);
    std::printf("module log\n");
    for (const host::log_line& l : host::log_lines())
        std::printf("  %c %s: %s\n", log_priority_letter(l.priority), l.tag.c_str(),
                    log_line_text(l).c_str());
}

}  // namespace harness
