/*
 * Supplies the monotonic clock for timing and a status line that is redrawn in place on a
 * terminal.
 */
#include "tools/progress.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace harness {

double now_s() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The two texts are kept as pointers, so they must outlive the object; string literals do.
progress_line::progress_line(const char* verb, double total_s, const char* counted)
    : on_(isatty(STDOUT_FILENO) == 1), verb_(verb), counted_(counted), total_s_(total_s) {}

progress_line::~progress_line() {
    if (on_ && last_s_ >= 0) std::printf("\r\033[K");
    std::fflush(stdout);
}

void progress_line::update(double elapsed_s, uint64_t frames, unsigned underruns) {
    // A negative last_s_ means nothing is drawn yet, so the first update always draws. After one
    // at 0.00 s, 0.05 s is skipped and 0.12 s drawn.
    if (!on_ || (last_s_ >= 0 && elapsed_s - last_s_ < 0.1)) return;
    last_s_ = elapsed_s;
    std::printf("\r\033[K%s %6.2f / %.2f s  %llu frames %s  %u underruns", verb_, elapsed_s,
                total_s_, static_cast<unsigned long long>(frames), counted_, underruns);
    std::fflush(stdout);
}

}  // namespace harness
