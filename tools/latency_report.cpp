/*
 * Turns a finished latency_result into a report. latency_parts_of first adds the known delays up
 * into a path and the bounds a round trip is judged by; report_latency then prints the measured
 * spread beside them, as text or as JSON, both judging through within. draw_mark_and_echo is
 * separate: it picks the mark nearest the median, writes its samples and its echo's to temporary
 * files and has gnuplot plot them. The result is only read here, so the order of drawing and
 * printing matters only for the list of files.
 */
#include "tools/latency_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "tools/audio_out.h"
#include "tools/output_files.h"
#include "tools/json.h"
#include "tools/pictures.h"
#include "tools/report_pieces.h"

namespace harness {

namespace {

// Four periods of 1024 frames at 48000 Hz are 85.33 ms. A rate of 0 gives 0 rather than a division
// by zero.
double buffer_ms(const card_open& c) {
    return c.rate == 0 ? 0 : 1000.0 * c.period_size * c.period_count / c.rate;
}

double period_ms(const card_open& c) { return c.rate == 0 ? 0 : 1000.0 * c.period_size / c.rate; }

// The mark whose round trip is the median one; -1 when none was found.
long median_mark(const latency_result& r) {
    const double median = spread_of(r.round_trip_ms).median;
    long best = -1;
    double off = 0;
    // echo_at has an entry for each mark written, round_trip_ms only for those found, so found
    // moves on only past a found one. With echoes at 5000, -1 and 13000 and trips of 90 and 94 ms,
    // the third mark's trip is entry 1. The median is then 92, both are 2 ms off, and the strict
    // comparison keeps the earlier mark.
    for (size_t k = 0, found = 0; k < r.echo_at.size(); ++k) {
        if (r.echo_at[k] < 0) continue;
        const double d = std::fabs(r.round_trip_ms[found++] - median);
        if (best < 0 || d < off) best = long(k), off = d;
    }
    return best;
}

bool within(const latency_result& r, const latency_parts& p) {
    const spread s = spread_of(r.round_trip_ms);
    // Judged on the extremes, not the median: a single trip outside the bounds is enough to fail.
    // No trips at all also count as outside.
    return !r.round_trip_ms.empty() && s.min >= p.floor && s.max <= p.ceiling;
}

void print_parts(const latency_result& r, const latency_parts& p) {
    std::printf("parts       out buffer    %7.2f ms  %u x %u frames at %u Hz: a write returns once its frames fit\n",
                p.out_buffer, r.out.period_size, r.out.period_count, r.out.rate);
    // The literal 44100 here, in the stream line and in mark_points stands for the output stream's
    // rate and has to agree with k_out_rate in latency_run.cpp.
    std::printf("            out converter %7.2f ms  %s\n", p.out_converter,
                r.out.rate == 44100 ? "none" : ("44100 to " + std::to_string(r.out.rate) + " Hz").c_str());
    std::printf("            in converter  %7.2f ms  %s\n", p.in_converter,
                r.in.rate == r.in_rate
                    ? "none"
                    : (std::to_string(r.in.rate) + " to " + std::to_string(r.in_rate) + " Hz").c_str());
    // Left out when the delay is unknown, so that -1 is never printed as a time.
    if (p.loop >= 0) std::printf("            loop          %7.2f ms  the simulated card's, from its profile\n", p.loop);
    std::printf("            on the path   %7.2f ms  in every round trip\n", p.path);
    std::printf("            in buffer     %7.2f ms  %u x %u frames at %u Hz: waits only for a late reader\n",
                p.in_buffer, r.in.period_size, r.in.period_count, r.in.rate);
    std::printf("            out start     %7.2f ms  from the first write's call to the card's first frame\n",
                p.out_start);
    std::printf("            in start      %7.2f ms  the first read's wait beyond the audio it returned\n", p.in_start);
    std::printf("            all parts     %7.2f ms; with two card periods %.2f ms\n", p.all, p.ceiling);
}

void print_text(const options& o, const card_session& card, const latency_result& r, const latency_parts& p,
                const std::vector<std::string>& files) {
    const spread s = spread_of(r.round_trip_ms);
    std::printf("== latency\n");
    print_card(o, card);
    std::printf("streams     out 16-bit stereo 44100 Hz in writes of %zu frames; in 16-bit %s %u Hz in reads of %zu frames\n",
                r.write_frames, r.in_channels == 1 ? "mono" : "stereo", r.in_rate, r.read_frames);
    print_open("out", r.out, "nothing was written");
    print_open("in", r.in, "nothing was read");
    std::printf("marks       %u chirps of %.0f ms (500 to 5000 Hz), one every %.0f ms: %zu found\n", r.marks, k_mark_ms,
                k_mark_every_ms, r.round_trip_ms.size());
    std::printf("underruns   %u, overruns %u\n", r.underruns, r.overruns);
    std::printf("round trip  median %.2f ms, min %.2f ms, max %.2f ms: from the write that handed a mark over to"
                " its echo in the reads\n",
                s.median, s.min, s.max);
    print_parts(r, p);
    // The sign shows which side of the path the median fell on: a median of 95 ms against a path
    // of 92 prints as +3.00.
    std::printf("judged      median %+.2f ms against the path; %s (%.2f to %.2f ms)\n", s.median - p.path,
                within(r, p) ? "within the parts" : "OUTSIDE the parts", p.floor, p.ceiling);
    print_stopped(r.seconds);
    print_files(files);
}

std::string parts_json(const latency_parts& p) {
    json_object j;
    j.number("out_buffer_ms", p.out_buffer)
        .number("out_converter_ms", p.out_converter)
        .number("in_converter_ms", p.in_converter);
    // null keeps an unknown loop apart from one that takes 0 ms.
    if (p.loop >= 0) j.number("loop_ms", p.loop);
    else j.null("loop_ms");
    return j.number("path_ms", p.path)
        .number("in_buffer_ms", p.in_buffer)
        .number("out_start_ms", p.out_start)
        .number("in_start_ms", p.in_start)
        .number("all_ms", p.all)
        .number("floor_ms", p.floor)
        .number("ceiling_ms", p.ceiling)
        .text();
}

void print_json(const options& o, const card_session& card, const latency_result& r, const latency_parts& p,
                const std::vector<std::string>& files) {
    const spread s = spread_of(r.round_trip_ms);
    std::vector<std::string> each;
    // Holds found marks only, so this list can be shorter than count and its positions are not
    // mark numbers. The times are rendered here because json_array takes finished JSON texts.
    for (const double ms : r.round_trip_ms) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", ms);
        each.emplace_back(text);
    }
    json_object j;
    j.string("command", "latency")
        .raw("card", card_json(o, card).text())
        .raw("card_out", open_json(r.out))
        .raw("card_in", open_json(r.in))
        .integer("in_rate", r.in_rate)
        .integer("in_channels", r.in_channels)
        .integer("write_frames", static_cast<long long>(r.write_frames))
        .integer("read_frames", static_cast<long long>(r.read_frames))
        .raw("marks", json_object()
                          .string("kind", "chirp 500 to 5000 Hz")
                          .number("length_ms", k_mark_ms)
                          .number("every_ms", k_mark_every_ms)
                          .integer("count", r.marks)
                          .integer("found", static_cast<long long>(r.round_trip_ms.size()))
                          .text())
        .integer("underruns", r.underruns)
        .integer("overruns", r.overruns)
        .raw("round_trip_ms", json_object()
                                  .number("median", s.median)
                                  .number("min", s.min)
                                  .number("max", s.max)
                                  .raw("each", json_array(each))
                                  .text())
        .raw("parts", parts_json(p))
        .boolean("within_parts", within(r, p));
    stopped_json(&j);
    j.raw("files", json_strings(files));
    std::printf("%s\n", j.text().c_str());
}

// Writes the columns as a gnuplot data file; false with *why.
bool write_points(const std::string& path, const std::vector<std::pair<double, double>>& points,
                  std::string* why) {
    std::ofstream out(path);
    for (const auto& p : points) out << p.first << ' ' << p.second << '\n';
    // The stream buffers what it is given, so a full disk may show only at the flush. A file that
    // could not be opened fails here too.
    if (out.flush()) return true;
    *why = "cannot write " + path;
    return false;
}

// Mark k as written and as read, each sample at its ms after the write, of full scale.
void mark_points(const latency_result& r, size_t k, std::vector<std::pair<double, double>>* mark,
                 std::vector<std::pair<double, double>>* heard) {
    // Takes 20 ms from the mark's first frame, the 10 ms chirp and as much silence after it, from
    // the left channel. At 44.1 frames to the millisecond, frame first + 441 is drawn at 10 ms.
    const size_t first = r.mark_at[k];
    for (size_t i = first; i < first + size_t(0.02 * 44100) && i < r.train.frames(); ++i)
        mark->emplace_back((double(i) - double(first)) / 44.1, r.train.samples[i * 2] / 32768.0);
    // Starts 2 ms ahead of the echo to show its onset, but not before the recording does. Needs a
    // mark whose echo was found, since echo_at is -1 otherwise.
    const auto from = size_t(std::max(0.0, r.echo_at[k] - 0.002 * r.in_rate));
    // The input clock and written_s are both seconds on the same clock, so their difference is the
    // time since the write.
    for (size_t j = from; j < from + size_t(0.022 * r.in_rate) && j < r.recording.frames(); ++j)
        heard->emplace_back((r.in_clock.time_of(double(j)) - r.written_s[k]) * 1000,
                            r.recording.samples[j * r.in_channels] / 32768.0);
}

}  // namespace

// With both sides at 4 x 1024 frames and 48000 Hz, and no converter delay, loop or starts, path is
// 85.33 ms, floor one output period less at 64.00, all 170.67 and ceiling two periods more at
// 213.33.
latency_parts latency_parts_of(const latency_result& r, double loop_ms) {
    latency_parts p;
    p.out_buffer = buffer_ms(r.out);
    p.in_buffer = buffer_ms(r.in);
    p.out_converter = r.out_converter_ms;
    p.in_converter = r.in_converter_ms;
    p.out_start = r.out_start_ms;
    p.in_start = r.in_start_ms;
    p.loop = loop_ms;
    p.period = std::max(period_ms(r.out), period_ms(r.in));
    // Unknown loops and negative starts count as 0 in the sums, while p.loop keeps the -1 for the
    // reports to see. A start can come out negative when the first read returns sooner than its
    // audio lasts.
    const double loop = std::max(loop_ms, 0.0);
    p.path = p.out_buffer + p.out_converter + p.in_converter + loop;
    p.all = p.path + p.in_buffer + std::max(p.out_start, 0.0) + std::max(p.in_start, 0.0);
    p.floor = p.path - period_ms(r.out);
    p.ceiling = p.all + 2 * p.period;
    return p;
}

// Works on temporary names beside the final one and moves the picture into place last, so a failed
// drawing does not leave a half-written PNG under the name asked for.
std::string draw_mark_and_echo(const latency_result& r, const std::string& png) {
    const long k = median_mark(r);
    if (k < 0) return "no PNG: no mark was found (" + png + ")";
    const double trip = (r.in_clock.time_of(r.echo_at[size_t(k)]) - r.written_s[size_t(k)]) * 1000;
    std::vector<std::pair<double, double>> mark, heard;
    mark_points(r, size_t(k), &mark, &heard);
    const std::string partial = temporary_name(png), marks = partial + ".mark", echoes = partial + ".echo";
    std::string why;
    // The paths are set inside quoted strings of the gnuplot script. Tested before any file is
    // written, so there is nothing to drop yet.
    if (!plain_path(partial)) return "no PNG: gnuplot cannot be given a path holding a quote or backslash: " + png;
    const auto drop = [&] {
        std::remove(marks.c_str());
        std::remove(echoes.c_str());
    };
    // When the first file fails the second is never begun; drop then removes a name that does not
    // exist, which does no harm.
    if (!write_points(marks, mark, &why) || !write_points(echoes, heard, &why)) {
        drop();
        return "no PNG: " + why;
    }
    char title[160];
    std::snprintf(title, sizeof title, "mark %ld: written at 0 ms, its echo read %.2f ms later", k + 1, trip);
    char shift[32];
    std::snprintf(shift, sizeof shift, "%.6f", trip);
    // The upper plot has both curves on the write's time. The lower one subtracts the round trip
    // from the echo's, so with a trip of 92.5 ms a sample read at 93.5 is drawn at 1.0, over the
    // chirp as written. xrange is set only between the two, or it would cut the echo off the upper
    // plot. The doubled quote is how gnuplot writes one inside a quoted string.
    const std::string script =
        "set terminal pngcairo size 900,600; set output " + quoted(partial) + "; set multiplot layout 2,1 title " +
        quoted(title) + "; set grid; set ylabel 'of full scale'; set yrange [-0.6:0.6];"
        " set xlabel 'ms after the write'; plot " + quoted(marks) + " with lines title 'written', " + quoted(echoes) +
        " with lines title 'read'; set xlabel 'ms after the echo''s start'; set xrange [-2:20]; plot " + quoted(marks) +
        " with lines title 'written', " + quoted(echoes) + " using ($1-" + shift +
        "):2 with lines title 'read, moved back by the round trip'; unset multiplot";
    const bool ok = run({"gnuplot", "-e", script}, &why);
    // gnuplot has ended, whether it succeeded or not, so its input files can go before the result
    // is looked at.
    drop();
    if (!ok) {
        std::remove(partial.c_str());
        return "no PNG: " + why + " (" + png + ")";
    }
    return commit_file(partial, png, &why) ? "" : "no PNG: " + why;
}

void report_latency(const options& o, const card_session& card, const latency_result& r,
                    const latency_parts& p, const std::vector<std::string>& files) {
    if (o.json) return print_json(o, card, r, p, files);
    print_text(o, card, r, p, files);
}

}  // namespace harness
