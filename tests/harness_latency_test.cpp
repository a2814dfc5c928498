// latency on the simulated card's loop cable: the round trip it measures is
// the module's path (the output's buffer and both converters) plus the loop's
// own delay, at the card's rate and through a converting capture, and what it
// cannot measure it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/harness_fixture.h"

namespace {

using namespace korvane_test;  // the fixture and its helpers

// A loop card like the shipped one, with its own delay.
std::string loop_profile(const std::string& dir, const std::string& delay_text) {
    const std::string profile = dir + "/loop-card";
    EXPECT_EQ(system(("mkdir -p '" + profile + "' && cp '" SOURCE_DIR "/tools/cards/loopback-48k/stream0' '" +
                      profile + "/'")
                         .c_str()),
              0);
    std::ofstream(profile + "/loopback") << delay_text << "\n";
    return profile;
}

struct loop_case {
    const char* label;
    double loop_ms;     // the card's loop
    int rate;           // the input stream's
    double in_conv_ms;  // the converter's delay between 48000 Hz and rate (its own figure, in the report)
};

TEST_F(harness_test, latency_measures_the_path_plus_the_loop_within_a_millisecond) {
    const loop_case cases[] = {
        {"the shipped card, 5 ms, no capture converter", 5, 48000, 0},
        {"20 ms, the capture converted to 16 kHz", 20, 16000, 3.0},
    };
    // Both at once, each on its own card: real time is slow.
    std::vector<started> runs;
    for (const loop_case& c : cases) {
        const std::string profile = c.loop_ms == 5 ? std::string("loopback-48k") : loop_profile(dir, "20");
        runs.push_back(start(HARNESS_PATH,
                             {"latency", "--marks", "20", "-P", profile, "-r", std::to_string(c.rate), "--json",
                              "-o", dir + "/out-" + std::to_string(c.rate)},
                             {}));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const loop_case& c = cases[i];
        SCOPED_TRACE(c.label);
        const run_result r = finish(runs[i]);
        ASSERT_EQ(r.status, 0) << r.err << r.out;
        const nlohmann::json j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["marks"]["found"], 20);
        EXPECT_EQ(j["in_rate"], c.rate);
        const nlohmann::json& parts = j["parts"];
        // 1024 x 4 frames at 48000 Hz; the converters' delays as the converter states them.
        EXPECT_NEAR(parts["out_buffer_ms"].get<double>(), 4096 / 48.0, 1e-6);
        EXPECT_NEAR(parts["in_converter_ms"].get<double>(), c.in_conv_ms, 0.5);
        EXPECT_GT(parts["out_converter_ms"].get<double>(), 0);
        EXPECT_EQ(parts["loop_ms"], c.loop_ms);
        const double expected = 4096 / 48.0 + parts["out_converter_ms"].get<double>() + c.in_conv_ms + c.loop_ms;
        const nlohmann::json& trip = j["round_trip_ms"];
        EXPECT_NEAR(trip["median"].get<double>(), expected, 1.0) << r.out;
        EXPECT_EQ(trip["each"].size(), 20u);
        EXPECT_TRUE(j["within_parts"].get<bool>()) << r.out;
        EXPECT_EQ(j["underruns"], 0);
        EXPECT_EQ(slurp(dir + "/out-" + std::to_string(c.rate) + "/latency-mark.png").substr(1, 3), "PNG");
    }
}

TEST_F(harness_test, latency_refuses_what_has_no_round_trip) {
    const std::string bad = loop_profile(dir, "soon");
    struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"latency", "--fast"}, 2, "usb-audio-harness latency: unknown option '--fast' (see --help)\n"},
        {{"latency", "--marks", "19"}, 2, "bad value '19' for --marks: a whole number from 20 to 1000\n"},
        {{"latency", "-r", "4000"}, 2,
         "usb-audio-harness latency: bad value '4000' for -r: a whole number from 8000 to 192000\n"},
        {{"latency", "-P", "headset-48k"}, 1,
         "usb-audio-harness latency: the simulated card headset-48k has no loop: its capture would never hear"
         " its playback (try -P loopback-48k)\n"},
        {{"latency", "-P", bad}, 1, "/loopback does not hold the loop's delay (0 to 10000 ms)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const run_result r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
