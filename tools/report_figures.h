// The reports' figures, worked out once from a run's results; report.cpp
// renders them as text and report_json.cpp as JSON.
#pragma once

#include <string>
#include <vector>

#include "tools/analysis.h"
#include "tools/playback.h"
#include "tools/recording.h"

namespace harness {

// "within 0.1 %" and "under 500 ms", the limits the reports hold the card to.
constexpr double k_rate_tolerance = 0.001;
constexpr double k_first_frame_limit_ms = 500;

struct rate_figure {
    double hz = 0;  // 0: not measured
    uint32_t nominal = 0;
    double offset_percent = 0;
    bool within = false;  // k_rate_tolerance
};

struct tone_figure {
    double freq = 0;
    tone_quality q;
};

struct play_figures {
    double ratio = 0, rates_ratio = 0;  // frames at the card over frames given; the rates'
    double audio_s = 0;                 // what was given, in seconds at the stream's rate
    // After a real card went: wall over audio seconds of the writes, and CPU per second.
    double paced_pace = 0, paced_cpu_per_s = 0;
    double cpu_per_s = 0;  // the whole run's CPU per second of audio given
    rate_figure rate;
    std::vector<tone_figure> tones;
};

struct record_figures {
    double ratio = 0, rates_ratio = 0;  // frames written over frames from the card; the rates'
    rate_figure rate;
    uint64_t silent_frames = 0;  // the recording's leading frames of zeros, before its first sample
    double silence_ms = 0;
    // A real card that went mid-recording: seconds from the first read, and the
    // reads after it, in wall seconds and in seconds of audio they gave.
    double gone_after_s = 0, gone_reads_s = 0, gone_audio_s = 0;
    bool has_tone = false;
    tone_figure tone;
};

play_figures play_figures_of(const play_result& r, const std::vector<tone_span>& tones);
record_figures record_figures_of(const record_result& r, double tone_hz);

// "real (ALSA)", "simulated, real time", ...
std::string card_kind(const options& o, const card_session& card);
// "SIGINT" or "SIGTERM" once one stopped the tool, else "".
std::string stop_signal_name();

}  // namespace harness
