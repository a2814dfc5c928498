// The reports' figures, worked out once from a run's results; report.cpp
// renders them as text and report_json.cpp as JSON.
#pragma once

#include <string>
#include <vector>

#include "tools/analysis.h"
#include "tools/json.h"
#include "tools/report.h"

namespace harness {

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

// Pieces the reports share: the card's line and a direction's open, as text
// ("card        ..." and "card out    ...") and as JSON; the stop, as JSON.
void print_card(const options& o, const card_session& card);
void print_open(const char* what, const card_open& c);
void print_stopped(double seconds);
void print_files(const std::vector<std::string>& files);
json_object card_json(const options& o, const card_session& card);
std::string open_json(const card_open& c);
void stopped_json(json_object* j);

void print_play_json(const options& o, const card_session& card, const play_result& r,
                     const play_figures& f, const std::vector<std::string>& files,
                     const play_source& source);
void print_record_json(const options& o, const card_session& card, const record_result& r,
                       const record_figures& f, const std::vector<std::string>& files);

}  // namespace harness
