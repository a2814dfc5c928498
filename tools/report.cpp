#include "tools/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/analysis.h"
#include "tools/file_convert.h"

namespace harness {

namespace {

// Spans skip this much at either end: the converter's settling and the tone's onset.
constexpr double k_guard_s = 0.05;

void print_card(const options& o, const card_session& card) {
    std::printf("card        %s: card %d, device %u, %s\n", card.profile().label.c_str(), card.card(),
                o.device,
                card.real() ? "real (ALSA)" : o.fast ? "simulated, as fast as possible"
                                                     : "simulated, real time");
}

void print_open(const char* what, const card_open& c) {
    std::printf("card %-7s%u Hz, %u channel%s, %u x %u frames of buffer\n", what, c.rate, c.channels,
                c.channels == 1 ? "" : "s", c.period_size, c.period_count);
}

void print_rate(double measured, uint32_t nominal) {
    if (measured <= 0) return;
    const double off = measured / nominal - 1;
    std::printf("rate        %.1f Hz at the card against %u nominal: %+.4f %% (%s)\n", measured, nominal,
                off * 100, std::fabs(off) <= k_rate_tolerance ? "within 0.1 %" : "OUTSIDE 0.1 %");
}

void print_tone(const char* lead, double freq, const tone_quality& q) {
    std::printf("%-12s%6.0f Hz: SINAD %5.1f dB, largest spur %6.1f dBc at %.0f Hz, level %.1f dBFS\n",
                lead, freq, q.sinad_db, q.spur_dbc, q.spur_hz, q.level_dbfs);
}

void print_files(const std::vector<std::string>& files) {
    for (size_t i = 0; i < files.size(); ++i)
        std::printf("%-12s%s\n", i == 0 ? "files" : "", files[i].c_str());
}

}  // namespace

void print_play_report(const options& o, const card_session& card, const play_result& r,
                       const std::vector<tone_span>& tones, const std::vector<std::string>& files) {
    std::printf("== play\n");
    print_card(o, card);
    std::printf("stream      16-bit stereo %u Hz; buffer %zu bytes, latency %u ms before the start;"
                " %zu bytes, %u ms after\n",
                r.before.rate, r.before.buffer_bytes, r.before.latency_ms, r.after.buffer_bytes,
                r.after.latency_ms);
    print_open("out", r.card);
    const double ratio = r.frames_given > 0 ? double(r.frames_at_card) / double(r.frames_given) : 0;
    std::printf("frames      %llu given at %u Hz, %llu reached the card: ratio %.5f against %.5f of the rates\n",
                static_cast<unsigned long long>(r.frames_given), k_stream_rate,
                static_cast<unsigned long long>(r.frames_at_card), ratio,
                double(r.card.rate) / k_stream_rate);
    std::printf("underruns   %u\n", r.underruns);
    if (r.standbys > 0)
        std::printf("standby     %u time%s mid-file, the card started again after each\n", r.standbys,
                    r.standbys == 1 ? "" : "s");
    if (r.gone_s >= 0) {
        std::printf("card gone   %.3f s after the first write, %.3f s of audio still to write; the card"
                    " took %llu frames before it, %llu in its buffer were lost\n",
                    r.gone_s, r.left_at_gone_s, static_cast<unsigned long long>(r.taken_before_gone),
                    static_cast<unsigned long long>(r.lost_at_gone));
        const double audio_s = std::max(r.paced_audio_s, 1e-9);
        std::printf("after it    %.3f s of writes for %.3f s of audio, to the %s: pace %.4f, cpu %.4f s per second\n",
                    r.paced_wall_s, r.paced_audio_s, r.paced_to_standby ? "next standby" : "end",
                    r.paced_wall_s / audio_s, r.paced_cpu_s / audio_s);
    }
    print_rate(r.rate_at_card, r.card.rate);
    if (r.first_frame_ms >= 0)
        std::printf("first frame %.1f ms after the first write (%s)\n", r.first_frame_ms,
                    r.first_frame_ms < k_first_frame_limit_ms ? "under 500 ms" : "OVER 500 ms");
    if (card.real()) {
        const double audio_s = double(r.frames_given) / k_stream_rate;
        std::printf("cpu         %.3f s, user and system, for %.3f s of audio: %.4f s per second\n", r.cpu_s,
                    audio_s, audio_s > 0 ? r.cpu_s / audio_s : 0);
    }
    for (size_t i = 0; i < tones.size(); ++i) {
        const tone_span& t = tones[i];
        const auto from = size_t((t.start_s + k_guard_s) * r.card.rate);
        const auto to = size_t(std::max(0.0, (t.end_s - k_guard_s) * r.card.rate));
        print_tone(i == 0 ? "quality" : "", t.freq,
                   measure_tone(r.at_card, r.card.channels, 0, t.freq, r.card.rate, from, to));
    }
    print_files(files);
}

void print_record_report(const options& o, const card_session& card, const record_result& r,
                         double tone_hz, const std::vector<std::string>& files) {
    std::printf("== record\n");
    print_card(o, card);
    std::printf("stream      16-bit %s %u Hz; buffer %zu bytes\n",
                r.stream_channels == 1 ? "mono" : "stereo", r.requested_rate, r.buffer_bytes);
    print_open("in", r.card);
    const double ratio =
        r.frames_from_card > 0 ? double(r.frames_written) / double(r.frames_from_card) : 0;
    std::printf("frames      %llu from the card, %llu written at %u Hz: ratio %.5f against %.5f of the rates\n",
                static_cast<unsigned long long>(r.frames_from_card),
                static_cast<unsigned long long>(r.frames_written), r.requested_rate, ratio,
                r.card.rate > 0 ? double(r.requested_rate) / r.card.rate : 0);
    print_rate(r.rate_from_card, r.card.rate);
    if (card.real()) std::printf("overruns    %u\n", r.overruns);
    if (r.first_read_ms >= 0)
        std::printf("first read  %.1f ms after it was asked: the card's start\n", r.first_read_ms);
    if (r.gone.at_s >= 0)
        std::printf("card gone   %.3f s after the first read, %llu frames from the card before it; the reads"
                    " after it took %.3f s for %.3f s of audio\n",
                    r.gone.at_s - r.start_s, static_cast<unsigned long long>(r.gone.captured),
                    r.start_s + r.seconds - r.gone.at_s,
                    double(r.frames_written) / r.requested_rate -
                        (r.card.rate > 0 ? double(r.gone.captured) / r.card.rate : 0));
    if (tone_hz > 0 && tone_hz < r.requested_rate / 2.0) {
        const auto from = r.tone_from_frame + size_t(k_guard_s * r.requested_rate);
        print_tone("quality", tone_hz,
                   measure_tone(r.recording.samples, r.recording.channels, 0, tone_hz,
                                r.requested_rate, from, r.recording.frames()));
    }
    print_files(files);
}

}  // namespace harness
