/*
 * Prints the account that ends a playing or recording run on standard output. Each report function
 * first has the raw results worked out into figures, then either passes both to the JSON printer
 * and returns, or prints text line by line. Lines that apply only to some runs depend on marks in
 * the results, such as a negative time or a zero rate. The figures go back to the caller in both
 * modes, so its own checks can use the numbers that were printed.
 */
#include "tools/report.h"

#include <algorithm>
#include <cstdio>

#include "tools/file_convert.h"
#include "tools/report_figures.h"
#include "tools/report_json.h"
#include "tools/report_pieces.h"

namespace harness {

namespace {

// An hz of 0 means no measurement was made, and the line is then left out instead of showing a
// false offset. 48024 Hz against 48000 prints +0.0500 %.
void print_rate(const rate_figure& f) {
    if (f.hz <= 0) return;
    std::printf("rate        %.1f Hz at the card against %u nominal: %+.4f %% (%s)\n", f.hz, f.nominal,
                f.offset_percent, f.within ? "within 0.1 %" : "OUTSIDE 0.1 %");
}

// The lead is padded to 12 columns, so an empty one lines a further tone up under the first. The
// found flag picks the line, and without a tone only the number of frames looked at is given.
void print_tone(const char* lead, const tone_figure& t) {
    if (!t.q.found)
        std::printf("%-12s%6.0f Hz: no tone found in the %zu frames measured\n", lead, t.freq, t.q.frames);
    else
        std::printf("%-12s%6.0f Hz: SINAD %5.1f dB, largest spur %6.1f dBc at %.0f Hz, level %.1f dBFS\n",
                    lead, t.freq, t.q.sinad_db, t.q.spur_dbc, t.q.spur_hz, t.q.level_dbfs);
}

}  // namespace

play_figures report_play(const options& o, const card_session& card, const play_result& r,
                         const std::vector<tone_span>& tones, const std::vector<std::string>& files,
                         const play_source& source) {
    const play_figures f = play_figures_of(r, tones);
    // Returning before the first printf keeps the text lines out of the JSON output.
    if (o.json) {
        print_play_json(o, card, r, f, files, source);
        return f;
    }
    std::printf("== play\n");
    print_card(o, card);
    std::printf("stream      16-bit stereo %u Hz; buffer %zu bytes, latency %u ms before the start",
                r.before.rate, r.before.buffer_bytes, r.before.latency_ms);
    // The answers after the start are shown only once frames were given; the newline that ends the
    // line is printed separately, so it comes in both cases.
    if (r.frames_given > 0)
        std::printf("; %zu bytes, %u ms after", r.after.buffer_bytes, r.after.latency_ms);
    std::printf("\n");
    // The reason is used only if the card was never opened: a stop is then told apart from a run
    // that wrote nothing.
    print_open("out", r.card, r.stopped ? "stopped before the first write" : "nothing was written");
    // With 44100 frames given and 48000 at the card the ratio is 1.08844, the same as 48000 over
    // 44100 Hz; a gap between the two numbers means frames lost or added.
    std::printf("frames      %llu given at %u Hz, %llu reached the card: ratio %.5f against %.5f of the rates\n",
                static_cast<unsigned long long>(r.frames_given), k_stream_rate,
                static_cast<unsigned long long>(r.frames_at_card), f.ratio, f.rates_ratio);
    std::printf("underruns   %u\n", r.underruns);
    if (r.standbys > 0)
        std::printf("standby     %u time%s mid-file, the card started again after each\n", r.standbys,
                    r.standbys == 1 ? "" : "s");
    // A negative gone_s leaves both lines out, while 0 still counts as a time.
    if (r.gone_s >= 0) {
        std::printf("card gone   %.3f s after the first write, %.3f s of audio still to write; the card"
                    " took %llu frames before it, %llu in its buffer were lost\n",
                    r.gone_s, r.left_at_gone_s, static_cast<unsigned long long>(r.taken_before_gone),
                    static_cast<unsigned long long>(r.lost_at_gone));
        std::printf("after it    %.3f s of writes for %.3f s of audio, to the %s: pace %.4f, cpu %.4f s per second\n",
                    r.paced_wall_s, r.paced_audio_s, r.paced_to_standby ? "next standby" : "end",
                    f.paced_pace, f.paced_cpu_per_s);
    }
    std::printf("time        %.2f s of audio, %.2f s from the first write %s\n", f.audio_s, r.seconds,
                r.stopped ? "until the stop" : "until the card had played it");
    print_rate(f.rate);
    // The limit is compared with the unrounded time and is strict: exactly 500 ms is OVER, and
    // 499.96 ms prints as 500.0 yet counts as under. The limit is also spelled out in the text, so
    // a change to the constant needs a change here.
    if (r.first_frame_ms >= 0)
        std::printf("first frame %.1f ms after the first write (%s)\n", r.first_frame_ms,
                    r.first_frame_ms < k_first_frame_limit_ms ? "under 500 ms" : "OVER 500 ms");
    if (card.real())
        std::printf("cpu         %.3f s, user and system, for %.3f s of audio: %.4f s per second\n", r.cpu_s,
                    f.audio_s, f.cpu_per_s);
    for (size_t i = 0; i < f.tones.size(); ++i) print_tone(i == 0 ? "quality" : "", f.tones[i]);
    print_stopped(r.seconds);
    print_files(files);
    return f;
}

record_figures report_record(const options& o, const card_session& card, const record_result& r,
                             double tone_hz, const std::vector<std::string>& files) {
    const record_figures f = record_figures_of(r, tone_hz);
    if (o.json) {
        print_record_json(o, card, r, f, files);
        return f;
    }
    std::printf("== record\n");
    print_card(o, card);
    // Any channel count other than 1 prints as stereo, which relies on the stream reporting 1 or
    // 2.
    std::printf("stream      16-bit %s %u Hz; buffer %zu bytes\n",
                r.stream_channels == 1 ? "mono" : "stereo", r.requested_rate, r.buffer_bytes);
    print_open("in", r.card, "stopped before the first read");
    // The ratio runs from card to stream, the reverse of the play report: 48000 frames from the
    // card and 44100 written give 0.91875.
    std::printf("frames      %llu from the card, %llu written at %u Hz: ratio %.5f against %.5f of the rates\n",
                static_cast<unsigned long long>(r.frames_from_card),
                static_cast<unsigned long long>(r.frames_written), r.requested_rate, f.ratio, f.rates_ratio);
    print_rate(f.rate);
    if (card.real()) std::printf("overruns    %u\n", r.overruns);
    if (r.first_read_ms >= 0)
        std::printf("first read  %.1f ms after it was asked: the card's start\n", r.first_read_ms);
    // The moment is the card's loss counted from the first read, and the last two numbers compare
    // how long the later reads took with the audio they gave.
    if (r.gone.at_s >= 0)
        std::printf("card gone   %.3f s after the first read, %llu frames from the card before it; the reads"
                    " after it took %.3f s for %.3f s of audio\n",
                    f.gone_after_s, static_cast<unsigned long long>(r.gone.captured), f.gone_reads_s,
                    f.gone_audio_s);
    std::printf("silence     %.1f ms before the first sample (%llu frames of zeros at the start)\n",
                f.silence_ms, static_cast<unsigned long long>(f.silent_frames));
    // A delay of 0 stands for equal rates, where no converter is in the path.
    if (r.converter_delay_ms > 0)
        std::printf("converter   %u Hz to %u Hz, delay %.2f ms\n", r.card.rate, r.requested_rate,
                    r.converter_delay_ms);
    else
        std::printf("converter   none: the card runs at the stream's rate\n");
    if (f.has_tone) print_tone("quality", f.tone);
    print_stopped(r.seconds);
    print_files(files);
    return f;
}

}  // namespace harness
