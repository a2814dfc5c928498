// The card the harness plays to and records from: the simulated one behind the
// PCM stand-in (the default), or a real one through ALSA. It presents the
// card's profile to the module and answers what reached the card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/card_profile.h"
#include "tools/cli.h"

namespace harness {

// A real card that went away: when (CLOCK_MONOTONIC seconds, -1: it did not),
// the frames it had taken before, and those written into its buffer that it never played.
struct card_gone {
    double at_s = -1;
    uint64_t taken = 0, lost = 0;
    uint64_t captured = 0;  // the frames read from it before
};

struct card_open {
    bool tried = false;  // the module opened the card's PCM in this direction
    bool ready = false;
    uint32_t rate = 0, channels = 0, period_size = 0, period_count = 0;
    uint32_t format = 0;  // platform/pcm.h's code
};

// The layout the card was opened with: "48000 Hz, S32_LE, 6 channels".
std::string card_layout(const card_open& c);
// The name of the format it was opened with: "S32_LE".
std::string card_format(const card_open& c);

class card_session {
public:
    // Presents the profile (or, for a real card without -P, its own description)
    // and sets the backend up; false with *why.
    bool start(const options& o, std::string* why);
    ~card_session();

    int card() const { return card_; }
    // The routing the service sets on an output stream: "card=N;device=M".
    std::string route(unsigned device) const;
    bool real() const { return real_; }
    const card_profile& profile() const { return profile_; }
    // The simulated card keeps what reaches it in this file from now on.
    void keep_wav(const std::string& path);

    // Waits until the card has played what it was given: the simulated one in
    // real time (the real one drains as its PCM closes).
    void drain();

    card_open last_open(bool capture) const;
    uint64_t frames_played();  // cheap: read after every write
    uint64_t frames_captured() const;
    unsigned underruns() const;
    unsigned overruns() const;  // a real card's; the simulated one never overflows
    card_gone gone() const;
    double first_taken_s() const;  // a real card's start (monotonic seconds); -1: unknown
    // What reached the card, interleaved at its channel count, 16-bit: each
    // sample's top 16 bits.
    std::vector<int16_t> played() const;
    // What reached a real card, left-justified 32-bit: exact in any format. (The
    // simulated card keeps its own file.)
    std::vector<int32_t> real_played_wide() const;

private:
    card_profile profile_;
    presented_card presented_;
    int card_ = 1;
    bool real_ = false;
    unsigned played_channels_ = 0;
    uint32_t period_size_ = 0, period_count_ = 0;  // the simulated card's own, from -p and -n
};

}  // namespace harness
