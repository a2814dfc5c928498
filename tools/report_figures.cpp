/*
 * Derives ratios, rates, paces and tone quality from a run's raw results, without printing, so
 * that text and JSON show the same numbers. Small helpers settle the cases where nothing was
 * measured, mostly by giving 0. The tone measurements are made over spans of frames worked out
 * here from times and rates.
 */
#include "tools/report_figures.h"

#include <algorithm>
#include <csignal>
#include <cmath>

#include "tools/commands.h"
#include "tools/file_convert.h"

namespace harness {

namespace {

// Spans skip this much at either end: the converter's settling and the tone's onset.
constexpr double k_guard_s = 0.05;

double ratio_of(double a, double b) { return b > 0 ? a / b : 0; }

// The nominal rate is kept even when nothing was measured, and hz then stays 0 as the mark for
// that. The tolerance applies to the fraction, not the percentage: 48024 against 48000 is 0.0005,
// shown as 0.05 % and within 0.001.
rate_figure rate_of(double measured, uint32_t nominal) {
    rate_figure f;
    f.nominal = nominal;
    if (measured <= 0 || nominal == 0) return f;
    const double off = measured / nominal - 1;
    f.hz = measured;
    f.offset_percent = off * 100;
    f.within = std::fabs(off) <= k_rate_tolerance;
    return f;
}

}  // namespace

play_figures play_figures_of(const play_result& r, const std::vector<tone_span>& tones) {
    play_figures f;
    f.ratio = ratio_of(double(r.frames_at_card), double(r.frames_given));
    f.rates_ratio = double(r.card.rate) / k_stream_rate;
    f.audio_s = double(r.frames_given) / k_stream_rate;
    f.rate = rate_of(r.rate_at_card, r.card.rate);
    // The tiny floor avoids a division by zero when no card went and nothing was paced; zero wall
    // and CPU time then give 0.
    const double paced_s = std::max(r.paced_audio_s, 1e-9);
    f.paced_pace = r.paced_wall_s / paced_s;
    f.paced_cpu_per_s = r.paced_cpu_s / paced_s;
    f.cpu_per_s = f.audio_s > 0 ? r.cpu_s / f.audio_s : 0;
    for (const tone_span& t : tones) {
        // Times become frames at the card's rate, since the measured samples are those that
        // reached the card: a tone from 2 s to 3 s at 48000 Hz is measured from about frame 98400
        // to 141600.
        const auto from = size_t((t.start_s + k_guard_s) * r.card.rate);
        // Clamped because converting a negative double to size_t is undefined.
        const auto to = size_t(std::max(0.0, (t.end_s - k_guard_s) * r.card.rate));
        f.tones.push_back(
            {t.freq, measure_tone(r.at_card, r.card.channels, 0, t.freq, r.card.rate, from, to)});
    }
    return f;
}

record_figures record_figures_of(const record_result& r, double tone_hz) {
    record_figures f;
    f.ratio = ratio_of(double(r.frames_written), double(r.frames_from_card));
    f.rates_ratio = ratio_of(r.requested_rate, r.card.rate);
    f.rate = rate_of(r.rate_from_card, r.card.rate);
    const std::vector<int16_t>& s = r.recording.samples;
    // Counts interleaved samples, so the division by channels drops a part frame: 5 zeros in
    // stereo are 2 silent frames. A recording of zeros alone counts as silent to its end.
    size_t first = 0;
    while (first < s.size() && s[first] == 0) ++first;
    f.silent_frames = r.recording.channels > 0 ? first / r.recording.channels : 0;
    f.silence_ms = r.requested_rate > 0 ? f.silent_frames * 1000.0 / r.requested_rate : 0;
    if (r.gone.at_s >= 0) {
        // With the first read at 100 s, the loss at 103 s and 10 s of reads, the card went after 3
        // s and the later reads took 7 s.
        f.gone_after_s = r.gone.at_s - r.start_s;
        f.gone_reads_s = r.start_s + r.seconds - r.gone.at_s;
        // Each count is divided by its own rate before subtracting: 441000 written at 44100 Hz
        // less 144000 captured at 48000 Hz leaves 7 s.
        f.gone_audio_s = double(r.frames_written) / r.requested_rate -
                         (r.card.rate > 0 ? double(r.gone.captured) / r.card.rate : 0);
    }
    // A tone at or above half the stream's rate cannot be held in the recording, so it is not
    // measured: 15000 Hz is skipped at 16000 Hz.
    if (tone_hz > 0 && tone_hz < r.requested_rate / 2.0) {
        const auto from = r.tone_from_frame + size_t(k_guard_s * r.requested_rate);
        f.has_tone = true;
        f.tone = {tone_hz, measure_tone(s, r.recording.channels, 0, tone_hz, r.requested_rate, from,
                                        r.recording.frames())};
    }
    return f;
}

std::string card_kind(const options& o, const card_session& card) {
    return card.real() ? "real (ALSA)"
           : o.fast    ? "simulated, as fast as possible"
                       : "simulated, real time";
}

// The empty name for no signal is what the stopped line tests for before it prints.
std::string stop_signal_name() {
    switch (stop_signal()) {
    case 0: return "";
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "signal " + std::to_string(stop_signal());
    }
}

}  // namespace harness
