// Plays audio through the module's output stream onto the card, as the service
// does, and reports what reached the card.
#pragma once

#include <string>
#include <vector>

#include "tools/card.h"
#include "tools/stream_facts.h"
#include "tools/test_signal.h"

namespace harness {

struct play_result {
    stream_facts before, after;  // the output stream's answers around the start
    card_open card;
    uint64_t frames_given = 0;     // at 44100 Hz
    uint64_t frames_at_card = 0;   // at the card's rate
    unsigned underruns = 0;
    bool stopped = false;          // SIGINT or SIGTERM ended the writes early
    double seconds = 0;            // wall time from the first write until the card drained
    double rate_at_card = 0;       // real time: fitted, 0 when not measured
    double first_frame_ms = -1;    // real time: first write to first frame at the card
    std::vector<int16_t> at_card;  // what reached it, interleaved
    unsigned standbys = 0;         // --standby-at: the stream put in standby mid-file
    // A real card that went away mid-play: seconds after the first write, the
    // audio then still to write, and what the card took before it and lost.
    // The pace after it: wall and audio seconds from it to the next standby (or the end).
    double gone_s = -1, left_at_gone_s = 0, paced_wall_s = 0, paced_audio_s = 0;
    double paced_cpu_s = 0;  // the process's CPU over that span
    bool paced_to_standby = false;
    uint64_t taken_before_gone = 0, lost_at_gone = 0;
    double cpu_s = 0;  // the process's, user and system, at the end
};

// What play was given, for its report; empty for the generated signal.
struct play_source {
    std::string path;
    std::string conversion;  // the one line saying what was converted, or ""
    std::string short_by;    // a file shorter than its header: what was read, or ""
    std::string assumed;     // a headerless file's layout taken by default, or ""
};

// sound is 16-bit stereo at 44100 Hz. The card's WAV is kept at wav_path (it
// appears when whole). false with *why. stop_asked() ends the writes early:
// what reached the card is kept and r->stopped says so (no file when nothing had).
bool play_through(const options& o, card_session& card, const audio& sound,
                  const std::string& wav_path, play_result* r, std::string* why);

}  // namespace harness
