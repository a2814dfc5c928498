/*
 * Boils the figures of both parts down to one line. Each check lands in one of three lists,
 * failed, passed or unmeasured, and the line is put together from them in that order, leaving out
 * the empty ones.
 */
#include "tools/demo_verdict.h"

#include <vector>

namespace harness {

namespace {

struct check {
    const char* what;
    bool measured, passed;
    const char* held, *missed;  // the limit, as each report line states it
};

// "a, b and c"
std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

std::string counted(size_t n) { return std::to_string(n) + (n == 1 ? " check" : " checks"); }

}  // namespace

std::string demo_verdict(const play_result& played, const play_figures& play,
                         const record_figures& record) {
    // The limits in the texts are written by hand, so a change to k_first_frame_limit_ms needs the
    // same change here. A rate of 0 or a negative first_frame_ms counts as not measured.
    const check checks[] = {
        {"the card's rate in play", play.rate.hz > 0, play.rate.within, "within 0.1 %", "OUTSIDE 0.1 %"},
        {"the first frame", played.first_frame_ms >= 0,
         played.first_frame_ms < k_first_frame_limit_ms, "under 500 ms", "OVER 500 ms"},
        {"the card's rate in record", record.rate.hz > 0, record.rate.within, "within 0.1 %",
         "OUTSIDE 0.1 %"},
    };
    std::vector<std::string> passed, failed, unmeasured;
    for (const check& c : checks) {
        // Has to come before passed is looked at: a first_frame_ms of -1 is below the limit and
        // would count as a pass.
        if (!c.measured) unmeasured.push_back(c.what);
        else if (c.passed) passed.push_back(std::string(c.what) + " " + c.held);
        else failed.push_back(std::string(c.what) + " " + c.missed);
    }
    std::string line = "verdict     ";
    if (!failed.empty())
        line += counted(failed.size()) + " FAILED (" + listed(failed) + ")" +
                (passed.empty() ? "" : "; " + std::to_string(passed.size()) + " passed (" + listed(passed) + ")");
    else if (!passed.empty())
        line += (unmeasured.empty() ? "all " : "") + counted(passed.size()) + " passed (" + listed(passed) + ")";
    // With two checks passed and one unmeasured the line reads "2 checks passed (...); not
    // measured: ...", without "all".
    if (!unmeasured.empty())
        line += std::string(passed.empty() && failed.empty() ? "" : "; ") + "not measured: " + listed(unmeasured) +
                " (measured only in real time, over a long enough run)";
    return line;
}

}  // namespace harness
