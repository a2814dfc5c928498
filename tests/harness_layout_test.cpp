// The harness on cards of other layouts than 16-bit stereo: each shipped profile
// of another format or channel count plays and records end to end, the report
// names the layout the module opened the card with, and what reached the card
// matches, bit for bit, what a 16-bit stereo card at the same rate got.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/harness_fixture.h"
#include "tests/support/signal.h"

namespace {

using namespace korvane_test;  // the fixture and its helpers

struct layout_case {
    const char* profile;
    int rate;  // the card's, for playback and for a recording without conversion
    const char* format;
    int out_channels, in_channels;  // the card's, in each direction
    int bits;                       // of a played-at-card sample
};

void PrintTo(const layout_case& c, std::ostream* os) { *os << c.profile; }

std::string layout(int rate, const char* format, int channels) {
    return std::to_string(rate) + " Hz, " + format + ", " + std::to_string(channels) + " channels, ";
}

class card_layouts : public harness_test, public ::testing::WithParamInterface<layout_case> {
protected:
    // The same card as the case's, 16-bit stereo both ways: the reference.
    std::string stereo16_profile() {
        const std::string profile = dir + "/stereo16";
        const std::string altset = "    Format: S16_LE\n    Channels: 2\n    Rates: " +
                                   std::to_string(GetParam().rate) + "\n    Bits: 16\n";
        mkdir(profile.c_str(), 0700);
        std::ofstream(profile + "/stream0") << "Stereo Card at usb-0000:00:14.0-12, high speed : USB Audio\n\n"
                                               "Playback:\n  Status: Stop\n  Interface 1\n    Altset 1\n"
                                            << altset << "\nCapture:\n  Status: Stop\n  Interface 2\n    Altset 1\n"
                                            << altset;
        return profile;
    }
};

// Channels 1 and 2 carry the stream's pair exactly, widened with zeros below;
// every further channel is silence.
TEST_P(card_layouts, play_lays_the_stream_into_the_cards_layout) {
    const layout_case c = GetParam();
    // Left and right apart, so a swap shows: 1000 Hz and 1500 Hz.
    const std::vector<int16_t> left = sine(22050, 1, 1000, 44100), right = sine(22050, 1, 1500, 44100);
    std::vector<int16_t> pair;
    for (size_t f = 0; f < left.size(); ++f) pair.insert(pair.end(), {left[f], right[f]});
    const std::string in = dir + "/pair.wav";
    write_sound(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, pair);
    const run_result r = run({"play", in, "--fast", "-P", c.profile, "-o", dir + "/out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("card out    " + layout(c.rate, c.format, c.out_channels)), std::string::npos) << r.out;
    const run_result ref = run({"play", in, "--fast", "-P", stereo16_profile(), "-o", dir + "/ref"});
    ASSERT_EQ(ref.status, 0) << ref.err;

    wide_wav at_card;
    wav expected;
    ASSERT_TRUE(read_wide_wav(dir + "/out/played-at-card.wav", &at_card));
    ASSERT_TRUE(read_wav(dir + "/ref/played-at-card.wav", &expected));
    EXPECT_EQ(at_card.rate, c.rate);
    EXPECT_EQ(at_card.channels, c.out_channels);
    EXPECT_EQ(at_card.bits, c.bits);
    ASSERT_EQ(at_card.frames(), expected.frames());
    size_t wrong = 0;
    for (size_t f = 0; f < at_card.frames(); ++f) {
        for (size_t ch = 0; ch < size_t(c.out_channels); ++ch) {
            const int32_t want = ch < 2 ? int32_t(uint32_t(uint16_t(expected.samples[2 * f + ch])) << 16) : 0;
            if (at_card.samples[f * size_t(c.out_channels) + ch] != want && wrong++ < 3)
                ADD_FAILURE() << "frame " << f << " channel " << ch + 1;
        }
    }
    EXPECT_EQ(wrong, 0u);
    if (c.rate == 44100) {  // no conversion: the file itself
        wav source;
        ASSERT_TRUE(read_wav(in, &source));
        EXPECT_EQ(expected.samples, source.samples);
    }
}

// The stream's stereo pair is the card's channels 1 and 2 (the simulated card
// plays another tone on the rest), as a 16-bit stereo card gives it.
TEST_P(card_layouts, record_takes_the_stream_from_the_cards_first_two_channels) {
    const layout_case c = GetParam();
    const std::string rate = std::to_string(c.rate);
    const run_result r = run({"record", dir + "/rec.wav", "-r", rate, "-t", "0.5", "--fast", "-P", c.profile});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("card in     " + layout(c.rate, c.format, c.in_channels)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("converter   none"), std::string::npos) << r.out;
    const run_result ref =
        run({"record", dir + "/ref.wav", "-r", rate, "-t", "0.5", "--fast", "-P", stereo16_profile()});
    ASSERT_EQ(ref.status, 0) << ref.err;
    wav got, expected;
    ASSERT_TRUE(read_wav(dir + "/rec.wav", &got));
    ASSERT_TRUE(read_wav(dir + "/ref.wav", &expected));
    EXPECT_EQ(got.channels, 2);
    EXPECT_TRUE(got.samples == expected.samples) << "the recording differs from a 16-bit stereo card's";
    EXPECT_GT(sinad_db(got.samples, 2, 1, 1000, c.rate, size_t(c.rate) / 5), 80);
}

INSTANTIATE_TEST_SUITE_P(
    shipped, card_layouts,
    ::testing::Values(layout_case{"dock-24bit", 48000, "S24_3LE", 2, 2, 24},
                      layout_case{"interface-6out-4in", 44100, "S32_LE", 6, 4, 32},
                      layout_case{"mixer-8ch", 48000, "S24_3LE", 8, 8, 24},
                      layout_case{"sampler-4ch", 48000, "S16_LE", 4, 2, 16}),
    [](const ::testing::TestParamInfo<layout_case>& param) {
        std::string name = param.param.profile;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

// The figures of what reached the card and of the recording come from the
// card's channels 1 and 2, and the converter is the one on the stream's pair.
TEST_F(harness_test, the_demo_measures_a_wide_card_on_its_first_two_channels) {
    const run_result r = run({"demo", "-P", "mixer-8ch", "--fast", "-t", "1", "-o", dir + "/demo"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {"card out    48000 Hz, S24_3LE, 8 channels, ",
                             "card in     48000 Hz, S24_3LE, 8 channels, ",
                             "converter   48000 Hz to 16000 Hz, delay "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    size_t tones = 0;
    for (size_t at = r.out.find("Hz: SINAD"); at != std::string::npos; at = r.out.find("Hz: SINAD", at + 1)) {
        ++tones;
        EXPECT_GT(std::atof(r.out.c_str() + at + 10), 80) << r.out.substr(at, 40);
    }
    EXPECT_EQ(tones, 4u) << r.out;
}

TEST_F(harness_test, probe_says_the_layout_in_text_and_json) {
    const run_result text = run({"probe", "-P", "interface-6out-4in"});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* line : {"  card          44100 Hz, S32_LE, 6 channels\n",
                             "  card          44100 Hz, S32_LE, 4 channels\n",
                             "  D usb_audio_hw: card layout: S32_LE, 6 channels\n"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;
    const run_result json = run({"probe", "-P", "mixer-8ch", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json q = nlohmann::json::parse(json.out);
    EXPECT_EQ(q["output"]["card"]["format"], "S24_3LE");
    EXPECT_EQ(q["output"]["card"]["channels"], 8);
    EXPECT_EQ(q["input"]["card"]["format"], "S24_3LE");

    const run_result play = run({"play", sine_wav("sine.wav", 4410), "--fast", "-P", "sampler-4ch", "-o",
                                 dir + "/out", "--json"});
    ASSERT_EQ(play.status, 0) << play.err;
    const nlohmann::json p = nlohmann::json::parse(play.out);
    EXPECT_EQ(p["card_out"]["format"], "S16_LE");
    EXPECT_EQ(p["card_out"]["channels"], 4);
}

// The profile's reader takes every format of a Format: line, up to a CR, with
// the next Channels: value: here the module's pick, S24_3LE, is the line's last.
TEST_F(harness_test, the_card_offers_each_format_of_an_altsets_line) {
    const std::string profile = dir + "/two-formats";
    ASSERT_EQ(mkdir(profile.c_str(), 0700), 0);
    std::ofstream(profile + "/stream0") << "Two Formats at usb-0000:00:14.0-13, high speed : USB Audio\r\n\r\n"
                                           "Playback:\r\n  Status: Stop\r\n  Interface 1\r\n    Altset 1\r\n"
                                           "    Format: S32_LE\tS24_3LE\r\n    Channels: 6\r\n    Rates: 48000\r\n"
                                           "    Altset 2\r\n    Format: S16_LE\r\n    Channels: 8\r\n"
                                           "    Rates: 48000\r\n";
    const run_result r = run({"probe", "-P", profile});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  card          48000 Hz, S24_3LE, 6 channels\n"), std::string::npos) << r.out;
}

// The card's offers come from the profile: a layout it does not list is
// refused, as the kernel refuses it, and the harness says so.
TEST_F(harness_test, the_simulated_card_refuses_what_the_profile_does_not_offer) {
    const std::string profile = dir + "/wide";
    ASSERT_EQ(mkdir(profile.c_str(), 0700), 0);
    // Past 255 channels the module falls back to 16-bit stereo, which this card lacks.
    std::ofstream(profile + "/stream0") << "Wide Card at usb-0000:00:14.0-12, high speed : USB Audio\n\n"
                                           "Playback:\n  Status: Stop\n  Interface 1\n    Altset 1\n"
                                           "    Format: S32_LE\n    Channels: 300\n    Rates: 48000\n";
    const run_result r = run({"play", sine_wav("sine.wav", 4410), "--fast", "-P", profile, "-o", dir + "/out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the module did not start the card: pcm_open() failed: "
                         "cannot set hw params: Invalid argument"),
              std::string::npos)
        << r.err;
}

}  // namespace
