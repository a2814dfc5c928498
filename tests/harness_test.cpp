// The harness end to end: it runs as a user runs it, and what it leaves behind
// (the card's WAV, the recording, the report, the exit status) is checked.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/harness_fixture.h"
#include "tests/support/signal.h"

namespace {

using namespace korvane_test;  // the fixture and its helpers

// -------- play

struct card_case {
    const char* profile;
    int rate, channels;
};

class play_profiles : public harness_test, public ::testing::WithParamInterface<card_case> {};

TEST_P(play_profiles, the_card_keeps_the_sine_at_its_rate_and_channels) {
    const card_case c = GetParam();
    const std::string in = sine_wav("sine.wav");
    const run_result r = run({"play", in, "--fast", "-P", c.profile, "-o", dir + "/out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    wav at_card;
    ASSERT_TRUE(read_wav(dir + "/out/played-at-card.wav", &at_card));
    EXPECT_EQ(at_card.rate, c.rate);
    EXPECT_EQ(at_card.channels, c.channels);
    const double expected = 44100.0 * c.rate / 44100;
    EXPECT_NEAR(double(at_card.frames()), expected, 16);
    EXPECT_GT(korvane_test::sinad_db(at_card.samples, unsigned(c.channels), 0, 1000, c.rate,
                                     size_t(c.rate) / 20),
              80);
    EXPECT_NE(r.out.find("card out    " + std::to_string(c.rate) + " Hz, S16_LE, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("spectrum.png"), std::string::npos);
    EXPECT_NE(slurp(dir + "/out/spectrogram.png").substr(1, 3), "");
}

INSTANTIATE_TEST_SUITE_P(cards, play_profiles,
                         ::testing::Values(card_case{"headset-48k", 48000, 2},
                                           card_case{"dac-44k1-48k", 44100, 2},
                                           card_case{"only-96k", 96000, 2},
                                           card_case{"restricted-8k", 8000, 1}));

TEST_F(harness_test, play_converts_another_format_says_so_and_shows_the_log_with_v) {
    const std::string in = dir + "/mono48k.flac";
    write_sound(in, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1, korvane_test::sine(24000, 1, 1000, 48000));
    const run_result r = run({"play", in, "--fast", "-v", "-o", dir + "/out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("D usb_audio_hw: start_output_stream\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << "a progress line off a terminal";
    EXPECT_NE(r.out.find(in + ": converting 48000 Hz, 1 channel to the stream's 44100 Hz stereo\n"),
              std::string::npos)
        << r.out;
    wav at_card;
    ASSERT_TRUE(read_wav(dir + "/out/played-at-card.wav", &at_card));
    EXPECT_EQ(at_card.rate, 48000);
    EXPECT_NEAR(double(at_card.frames()), 24000, 16);
    EXPECT_GT(korvane_test::sinad_db(at_card.samples, 2, 1, 1000, 48000, 2400), 80);
}

// In real time the report holds the card to its rate and first-frame delay; the
// figures themselves depend on the machine's load, so only their presence is checked.
TEST_F(harness_test, demo_reports_quality_rate_and_first_frame_with_its_files) {
    const run_result r = run({"demo", "-t", "1", "-o", dir + "/demo"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {"rate        ", "first frame ", "quality        997 Hz: SINAD", "== record",
                             "16-bit mono 16000 Hz", "card in     48000 Hz, S16_LE, 1 channel"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    for (const char* file : {"signal-44k1.wav", "played-at-card.wav", "spectrum.png", "spectrogram.png",
                             "recorded-16k.wav"})
        EXPECT_NE(r.out.find(dir + "/demo/" + file), std::string::npos) << file;
    wav recorded;
    ASSERT_TRUE(read_wav(dir + "/demo/recorded-16k.wav", &recorded));
    EXPECT_EQ(recorded.frames(), 8000u);
    // The last line is the verdict over the checks with limits; whether they
    // pass depends on the machine's load, that each is judged does not.
    const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    EXPECT_EQ(last.rfind("verdict     ", 0), 0u) << r.out;
    for (const char* check : {"the card's rate in play ", "the first frame ", "the card's rate in record "})
        EXPECT_NE(last.find(check), std::string::npos) << check << "\n" << last;

    const run_result fast = run({"demo", "-t", "1", "--fast", "-o", dir + "/fast"});
    ASSERT_EQ(fast.status, 0) << fast.err;
    EXPECT_NE(fast.out.find("\nverdict     not measured: the card's rate in play, the first frame and the"
                            " card's rate in record (measured only in real time, over a long enough run)\n"),
              std::string::npos)
        << fast.out;
}

// -------- record

TEST_F(harness_test, record_writes_the_requested_rate_as_the_stream_reports_it) {
    struct {
        const char* profile;
        const char* rate;
        int channels;
    } cases[] = {{"headset-48k", "16000", 1}, {"only-96k", "44100", 2}, {"mic-only", "44100", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        const std::string out = dir + "/rec.wav";
        const run_result r = run({"record", out, "--rate", c.rate, "--seconds", "0.5", "--fast", "-P", c.profile});
        ASSERT_EQ(r.status, 0) << r.err;
        wav w;
        ASSERT_TRUE(read_wav(out, &w));
        const int rate = std::atoi(c.rate);
        EXPECT_EQ(w.rate, rate);
        EXPECT_EQ(w.channels, c.channels);
        EXPECT_EQ(w.frames(), size_t(rate / 2));
        // The simulated microphone hears 1 kHz from the second read on.
        EXPECT_GT(korvane_test::sinad_db(w.samples, unsigned(c.channels), 0, 1000, rate, size_t(rate) / 5), 80);
    }
}

// -------- probe

TEST_F(harness_test, probe_shows_what_the_module_reports_and_chooses) {
    const run_result headset = run({"probe", "-P", "headset-48k"});
    ASSERT_EQ(headset.status, 0) << headset.err;
    for (const char* line :
         {"device  supported devices 0x1004000 (AUDIO_DEVICE_OUT_USB_DEVICE | 0x1000000)\n",
          "  before start  format 1 (AUDIO_FORMAT_PCM_16_BIT), channel mask 0x3 (AUDIO_CHANNEL_OUT_STEREO),"
          " 44100 Hz, buffer 4096 bytes, latency 92 ms\n",
          "  after start   format 1 (AUDIO_FORMAT_PCM_16_BIT), channel mask 0x3 (AUDIO_CHANNEL_OUT_STEREO),"
          " 44100 Hz, buffer 3776 bytes, latency 85 ms\n",
          "channel mask 0x10 (AUDIO_CHANNEL_IN_MONO), 44100 Hz",
          "  card          48000 Hz, S16_LE, 2 channels\n", "  card          48000 Hz, S16_LE, 1 channel\n",
          "  D usb_audio_hw: sampleRate: 48000\n"})
        EXPECT_NE(headset.out.find(line), std::string::npos) << line << headset.out;

    const run_result restricted = run({"probe", "-P", "restricted-8k", "-D", "3"});
    ASSERT_EQ(restricted.status, 0) << restricted.err;
    for (const char* line : {"card 3\n", "  card          8000 Hz, S16_LE, 1 channel\n",
                             "latency 512 ms\n", "  D usb_audio_hw: path = /proc/asound/card3/stream0\n"})
        EXPECT_NE(restricted.out.find(line), std::string::npos) << line << restricted.out;
}

// -------- the real backend, on ALSA's file plugin over its null device

class alsa_file_plugin : public harness_test {
protected:
    // Every "hw:CARD,DEV" is the file plugin: what is played lands in out.raw,
    // what is recorded comes from in.raw.
    std::vector<std::string> env() {
        const std::string conf = dir + "/asound.conf";
        std::ofstream(conf) << "pcm.hw {\n  @args [ CARD DEV ]\n  @args.CARD { type string }\n"
                               "  @args.DEV { type integer }\n  type file\n  slave.pcm { type null }\n"
                               "  file \"" << dir << "/out.raw\"\n  infile \"" << dir << "/in.raw\"\n"
                               "  format \"raw\"\n}\n";
        return {"ALSA_CONFIG_PATH=" + conf};
    }
};

TEST_F(alsa_file_plugin, play_puts_on_the_card_what_the_simulated_card_gets) {
    const std::string in = sine_wav("sine.wav", 22050);
    const run_result real = run({"play", in, "--alsa", "-P", "headset-48k", "-o", dir + "/real"}, env());
    ASSERT_EQ(real.status, 0) << real.err;
    const run_result sim = run({"play", in, "--fast", "-P", "headset-48k", "-o", dir + "/sim"});
    ASSERT_EQ(sim.status, 0) << sim.err;
    wav simulated;
    ASSERT_TRUE(read_wav(dir + "/sim/played-at-card.wav", &simulated));
    const std::string raw = slurp(dir + "/out.raw");
    ASSERT_EQ(raw.size(), simulated.samples.size() * 2);
    EXPECT_EQ(0, std::memcmp(raw.data(), simulated.samples.data(), raw.size()));
    EXPECT_NE(real.out.find("real (ALSA)"), std::string::npos);
}

// ALSA gets the module's format and channel count: the raw bytes at the card
// are the simulated card's, and the played-at-card file holds them in S32_LE.
TEST_F(alsa_file_plugin, a_wide_card_is_opened_in_its_own_format_and_channels) {
    const std::string in = sine_wav("sine.wav", 22050);
    const run_result real = run({"play", in, "--alsa", "-P", "interface-6out-4in", "-o", dir + "/real"}, env());
    ASSERT_EQ(real.status, 0) << real.err;
    EXPECT_NE(real.out.find("card out    44100 Hz, S32_LE, 6 channels, "), std::string::npos) << real.out;
    const run_result sim = run({"play", in, "--fast", "-P", "interface-6out-4in", "-o", dir + "/sim"});
    ASSERT_EQ(sim.status, 0) << sim.err;
    const std::string simulated = slurp(dir + "/sim/played-at-card.wav");
    const std::string raw = slurp(dir + "/out.raw");
    ASSERT_EQ(raw.size(), 22050u * 6 * 4);
    ASSERT_GE(simulated.size(), 44 + raw.size());
    EXPECT_EQ(simulated.substr(44), raw) << "WAV's S32 is S32_LE, after its 44-byte header";
    wide_wav real_wav;
    ASSERT_TRUE(read_wide_wav(dir + "/real/played-at-card.wav", &real_wav));
    EXPECT_EQ(real_wav.bits, 32);
    EXPECT_EQ(real_wav.channels, 6);
    ASSERT_EQ(real_wav.samples.size() * 4, raw.size());
    EXPECT_EQ(0, std::memcmp(real_wav.samples.data(), raw.data(), raw.size()));
}

TEST_F(alsa_file_plugin, record_reads_the_card_through_the_module) {
    {
        const std::vector<int16_t> tone = korvane_test::sine(48000, 1, 1000, 48000);
        std::ofstream(dir + "/in.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(tone.data()), std::streamsize(tone.size() * 2));
    }
    const std::string out = dir + "/rec.wav";
    const run_result r = run({"record", out, "-r", "16000", "-t", "0.5", "--alsa", "-P", "headset-48k",
                              "--tone", "1000"}, env());
    ASSERT_EQ(r.status, 0) << r.err;
    wav w;
    ASSERT_TRUE(read_wav(out, &w));
    EXPECT_EQ(w.rate, 16000);
    EXPECT_EQ(w.frames(), 8000u);
    EXPECT_GT(korvane_test::sinad_db(w.samples, 1, 0, 1000, 16000, 800), 80);
    EXPECT_NE(r.out.find("quality"), std::string::npos) << r.out;
}

// A wide card's capture through ALSA in its own format: channels 1 and 2 of
// S32_LE frames, narrowed to 16 bits, half up (low bits 0x8000 round up, 0x7FFF
// down); channels 3 and 4 carry what must not be heard.
TEST_F(alsa_file_plugin, a_wide_cards_capture_is_narrowed_from_its_first_two_channels) {
    const std::vector<int16_t> tone = korvane_test::sine(44100, 1, 1000, 44100);
    std::vector<int32_t> frames;
    for (const int16_t v : tone) {
        const auto top = int32_t(uint32_t(uint16_t(v)) << 16);
        frames.insert(frames.end(), {top + 0x8000, top + 0x7FFF, 0x40000000, -0x40000000});
    }
    std::ofstream(dir + "/in.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(frames.data()), std::streamsize(frames.size() * 4));
    const std::string out = dir + "/rec.wav";
    const run_result r = run({"record", out, "-r", "44100", "-t", "0.5", "--alsa", "-P", "interface-6out-4in"}, env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("card in     44100 Hz, S32_LE, 4 channels, "), std::string::npos) << r.out;
    wav w;
    ASSERT_TRUE(read_wav(out, &w));
    ASSERT_EQ(w.channels, 2);
    ASSERT_EQ(w.frames(), 22050u);
    size_t wrong = 0;
    for (size_t f = 0; f < w.frames(); ++f) {
        const int16_t up = tone[f] == INT16_MAX ? INT16_MAX : int16_t(tone[f] + 1);
        if ((w.samples[2 * f] != up || w.samples[2 * f + 1] != tone[f]) && wrong++ < 3)
            ADD_FAILURE() << "frame " << f << ": " << w.samples[2 * f] << ", " << w.samples[2 * f + 1]
                          << " for " << tone[f];
    }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
