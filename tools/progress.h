// The progress line of play and record, on a terminal only: elapsed and total
// time, frames, underruns. Redrawn at most ten times a second.
#pragma once

#include <cstdint>
#include <string>

namespace harness {

class progress_line {
public:
    // counted: what the frames are, e.g. "at the card".
    progress_line(const char* verb, double total_s, const char* counted);
    ~progress_line();  // clears the line
    void update(double elapsed_s, uint64_t frames, unsigned underruns);

private:
    bool on_ = false;
    const char* verb_;
    const char* counted_;
    double total_s_;
    double last_s_ = -1;
};

// Seconds on the monotonic clock.
double now_s();

}  // namespace harness
