/*
 * Builds one JSON object for a play or record run and prints it as a single piece of text. Raw
 * results and derived figures are passed in side by side; nothing is measured here. Nested objects
 * are turned into text first and inserted with raw, which is also how a bare null gets in. Most
 * values that do not apply to a run are written as null so that a reader still finds the key, with
 * a few exceptions noted where they occur.
 */
#include "tools/report_json.h"

#include <cstdio>

#include "tools/file_convert.h"
#include "tools/json.h"
#include "tools/report_pieces.h"

namespace harness {

namespace {

// Gives the word null for an unmeasured rate, so the result must be inserted with raw; as a string
// it would be a quoted word. The key within_0_1_percent spells out the limit held in
// k_rate_tolerance, so the two have to change together.
std::string rate_json(const rate_figure& f) {
    if (f.hz <= 0) return "null";
    return json_object()
        .number("hz", f.hz)
        .integer("nominal", f.nominal)
        .number("offset_percent", f.offset_percent)
        .boolean("within_0_1_percent", f.within)
        .text();
}

// A tone that was not found keeps the same keys with null values, so the object has one shape and
// a missing tone cannot be mistaken for a measured 0 dB.
std::string tone_json(const tone_figure& t) {
    json_object j;
    j.number("hz", t.freq).boolean("found", t.q.found).integer("frames", (long long)t.q.frames);
    if (!t.q.found)
        return j.null("sinad_db").null("spur_dbc").null("spur_hz").null("level_dbfs").text();
    return j.number("sinad_db", t.q.sinad_db)
        .number("spur_dbc", t.q.spur_dbc)
        .number("spur_hz", t.q.spur_hz)
        .number("level_dbfs", t.q.level_dbfs)
        .text();
}

void print(const json_object& j) { std::printf("%s\n", j.text().c_str()); }

}  // namespace

void print_play_json(const options& o, const card_session& card, const play_result& r,
                     const play_figures& f, const std::vector<std::string>& files,
                     const play_source& source) {
    json_object j;
    j.string("command", "play").raw("card", card_json(o, card).text());
    // The source key is left out altogether when there is no path, as with the default argument of
    // report_play, rather than written as null.
    if (!source.path.empty()) {
        json_object s;
        s.string("path", source.path)
            .string_or_null("conversion", source.conversion)
            .string_or_null("short_by", source.short_by)
            .string_or_null("assumed", source.assumed);
        j.raw("source", s.text());
    }
    // Shared by the answers before and after the start, so both objects carry the same keys.
    const auto facts = [](const stream_facts& s) {
        return json_object()
            .integer("buffer_bytes", (long long)s.buffer_bytes)
            .integer("latency_ms", s.latency_ms)
            .text();
    };
    // Bits and channels are written as constants because the channels field of stream_facts is a
    // mask, not a count. The rate comes from the stream's own answer.
    j.raw("stream", json_object()
                        .integer("bits", 16)
                        .integer("channels", 2)
                        .integer("rate", r.before.rate)
                        .raw("before_start", facts(r.before))
                        .raw("after_start", r.frames_given > 0 ? facts(r.after) : "null")
                        .text());
    // The value is an object or, for a card that was never opened, null.
    j.raw("card_out", open_json(r.card));
    j.raw("frames", json_object()
                        .integer("given", (long long)r.frames_given)
                        .integer("given_rate", k_stream_rate)
                        .integer("at_card", (long long)r.frames_at_card)
                        .number("ratio", f.ratio)
                        .number("rates_ratio", f.rates_ratio)
                        .text());
    j.integer("underruns", r.underruns)
        .integer("standbys", r.standbys)
        .number("audio_seconds", f.audio_s)
        .number("wall_seconds", r.seconds);
    // The same mark as in the text report: a gone_s of 0 or more means the card went. Here the
    // wall and audio seconds stand beside the pace made from them, so 2 s of writes for 2 s of
    // audio gives a pace of 1.
    if (r.gone_s >= 0)
        j.raw("card_gone", json_object()
                               .number("after_first_write_s", r.gone_s)
                               .number("audio_left_s", r.left_at_gone_s)
                               .integer("frames_taken_before", (long long)r.taken_before_gone)
                               .integer("frames_lost_in_buffer", (long long)r.lost_at_gone)
                               .number("writes_after_s", r.paced_wall_s)
                               .number("audio_after_s", r.paced_audio_s)
                               .boolean("to_next_standby", r.paced_to_standby)
                               .number("pace", f.paced_pace)
                               .number("cpu_per_second", f.paced_cpu_per_s)
                               .text());
    else j.null("card_gone");
    // CPU time is reported for a real card only; on the simulated one the key holds null.
    if (card.real())
        j.raw("cpu", json_object().number("seconds", r.cpu_s).number("per_second", f.cpu_per_s).text());
    else j.null("cpu");
    j.raw("rate", rate_json(f.rate));
    // Without a measurement only first_frame_ms is written, as null, and first_frame_under_500_ms
    // is absent. That key also names the limit, so it is tied to the value of
    // k_first_frame_limit_ms.
    if (r.first_frame_ms >= 0)
        j.number("first_frame_ms", r.first_frame_ms)
            .boolean("first_frame_under_500_ms", r.first_frame_ms < k_first_frame_limit_ms);
    else j.null("first_frame_ms");
    // Keeps the order of the figures, which is the order of the spans the caller gave.
    std::vector<std::string> tones;
    for (const tone_figure& t : f.tones) tones.push_back(tone_json(t));
    j.raw("quality", json_array(tones));
    stopped_json(&j);
    // The object is printed only here, once complete, so an earlier addition never reaches the
    // output alone.
    print(j.raw("files", json_strings(files)));
}

void print_record_json(const options& o, const card_session& card, const record_result& r,
                       const record_figures& f, const std::vector<std::string>& files) {
    json_object j;
    j.string("command", "record").raw("card", card_json(o, card).text());
    // Unlike the play report, channels is a true count here, taken from what the stream reported.
    j.raw("stream", json_object()
                        .integer("bits", 16)
                        .integer("channels", r.stream_channels)
                        .integer("rate", r.requested_rate)
                        .integer("buffer_bytes", (long long)r.buffer_bytes)
                        .text());
    j.raw("card_in", open_json(r.card));
    j.raw("frames", json_object()
                        .integer("from_card", (long long)r.frames_from_card)
                        .integer("written", (long long)r.frames_written)
                        .number("ratio", f.ratio)
                        .number("rates_ratio", f.rates_ratio)
                        .text());
    j.raw("rate", rate_json(f.rate));
    j.raw("startup_silence", json_object()
                                 .integer("frames", (long long)f.silent_frames)
                                 .number("ms", f.silence_ms)
                                 .text());
    // Written as a number in each case: 0 means there is no converter, not that the delay is
    // unknown.
    j.number("converter_delay_ms", r.converter_delay_ms);
    if (card.real()) j.integer("overruns", r.overruns);
    else j.null("overruns");
    // The field starts at -1, so a run that never got a first read gives null, while 0 is a valid
    // time.
    if (r.first_read_ms >= 0) j.number("first_read_ms", r.first_read_ms);
    else j.null("first_read_ms");
    // The times come from the figures because the results hold clock readings, which mean little
    // outside the run.
    if (r.gone.at_s >= 0)
        j.raw("card_gone", json_object()
                               .number("after_first_read_s", f.gone_after_s)
                               .integer("frames_from_card_before", (long long)r.gone.captured)
                               .number("reads_after_s", f.gone_reads_s)
                               .number("audio_after_s", f.gone_audio_s)
                               .text());
    else j.null("card_gone");
    // A single object or null, where the play report has an array, since a recording is measured
    // for one tone at most.
    j.raw("quality", f.has_tone ? tone_json(f.tone) : "null");
    stopped_json(&j);
    print(j.raw("files", json_strings(files)));
}

}  // namespace harness
