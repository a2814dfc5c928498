/*
 * Turns the two finished direction probes, the devices mask and the module's log into a single
 * line of JSON on stdout. Each stream's answers and each direction become JSON text first, and
 * that text is nested unquoted in the object around it. Nothing here talks to the module's
 * streams, so the probes must have run before.
 */
#include "tools/probe_json.h"

#include <cstdio>
#include <vector>

#include "tools/codes.h"
#include "tools/json.h"
#include "tools/module_host.h"

namespace harness {

namespace {

std::string stream_json(const stream_facts& s, bool capture) {
    json_object j;
    j.integer("format", s.format).string("format_name", format_name(s.format));
    j.integer("channel_mask", s.channels)
        .string("channel_mask_name", channel_mask_name(s.channels, capture));
    j.integer("rate", s.rate).integer("buffer_bytes", (long long)s.buffer_bytes);
    // An input stream has no latency call, so the key stays with null and both directions share
    // the same set of keys.
    if (capture) j.null("latency_ms");
    else j.integer("latency_ms", s.latency_ms);
    return j.text();
}

std::string direction_json(const direction_probe& p) {
    json_object j;
    j.integer("asked_rate", p.asked_rate).integer("open_status", p.open_status);
    // After a failed open the object ends here: a reader must check open_status before looking for
    // before_start, after_start or card.
    if (p.open_status != 0) return j.text();
    j.raw("before_start", stream_json(p.before, p.capture))
        .raw("after_start", stream_json(p.after, p.capture));
    json_object c;
    // Two flags tell three cases apart: opened false means the card was not tried, opened without
    // ready means its open failed, and ready brings the layout fields.
    c.boolean("opened", p.card.tried).boolean("ready", p.card.ready);
    if (p.card.ready)
        c.integer("rate", p.card.rate).string("format", card_format(p.card)).integer("channels", p.card.channels);
    return j.raw("card", c.text()).text();
}

}  // namespace

void print_probe_json(const card_session& card, uint32_t devices, const direction_probe& out,
                      const direction_probe& in) {
    json_object j;
    j.string("command", "probe")
        .string("profile", card.profile().label)
        .integer("card", card.card());
    j.raw("devices",
          json_object().integer("mask", devices).string("names", devices_name(devices)).text());
    j.raw("output", direction_json(out)).raw("input", direction_json(in));
    // Each element is already a complete JSON object, so the array must take them as they are and
    // not quote them again.
    std::vector<std::string> lines;
    for (const host::log_line& l : host::log_lines())
        lines.push_back(json_object()
                            .string("priority", std::string(1, log_priority_letter(l.priority)))
                            .string("tag", l.tag)
                            .string("text", log_line_text(l))
                            .text());
    std::printf("%s\n", j.raw("log", json_array(lines)).text().c_str());
}

}  // namespace harness
