// What the harness reports and writes: files shorter than their header, the
// format a name names, JSON reports, the profile list, the pictures' tools.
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

#include <nlohmann/json.hpp>

#include "tests/support/harness_fixture.h"
#include "tests/support/signal.h"

namespace {

using namespace korvane_test;  // the fixture and its helpers

// -------- what a file holds, what is written

TEST_F(harness_test, a_truncated_file_plays_what_is_there_and_says_so) {
    const std::string wav_file = sine_wav("whole.wav", 44100);
    const std::string flac_file = dir + "/whole.flac";
    write_sound(flac_file, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2,
                korvane_test::sine(44100, 2, 1000, 44100));
    struct {
        std::string whole, cut;
        size_t bytes;  // kept of the file
        const char* says;
        double frames_at_card;  // 0: as many as were decoded, not known beforehand
    } cases[] = {
        // 4410 of the 44100 frames the header promises.
        {wav_file, dir + "/cut.wav", 44 + 4410 * 4,
         ": header says 44100 frames, read 4410; playing what is there", 4800},
        // The decoder loses its way where the file ends.
        {flac_file, dir + "/cut.flac", 20000, ": header says 44100 frames, read ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        const std::string bytes = slurp(c.whole);
        ASSERT_GT(bytes.size(), c.bytes);
        std::ofstream(c.cut, std::ios::binary).write(bytes.data(), std::streamsize(c.bytes));
        const run_result r = run({"play", c.cut, "--fast", "-o", dir + "/out"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.cut + c.says), std::string::npos) << r.err;
        wav at_card;
        ASSERT_TRUE(read_wav(dir + "/out/played-at-card.wav", &at_card));
        EXPECT_GT(at_card.frames(), 0u);
        if (c.frames_at_card > 0) {
            EXPECT_NEAR(double(at_card.frames()), c.frames_at_card, 16);
        }
    }
}

// What play makes of a file is said: a sample width other than 16 bits, and a
// headerless file's layout where -r or -c did not give it.
TEST_F(harness_test, play_says_what_it_made_of_a_file) {
    const std::vector<int16_t> tone = korvane_test::sine(4410, 2, 1000, 44100);
    struct {
        std::string name;
        int format;  // 0: headerless, written by hand
        std::vector<std::string> flags;
        const char* out;  // the conversion line, "" for none
        const char* err;  // the note on stderr, "" for none
    } cases[] = {
        {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, {},
         ": converting 44100 Hz, 2 channels, 24-bit to the stream's 44100 Hz stereo, 16-bit\n", ""},
        {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, {},
         ": converting 44100 Hz, 2 channels, 8-bit to the stream's 44100 Hz stereo, 16-bit\n", ""},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, {}, ", 32-bit float to the stream's", ""},
        {"s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, {}, "", ""},
        {"plain.raw", 0, {},
         "", ".raw has no header: taken as S16_LE, 44100 Hz, 2 channels (no -r or -c given)\n"},
        {"rate.raw", 0, {"-r", "48000"},
         ": converting 48000 Hz, 2 channels to the stream's 44100 Hz stereo\n",
         ".raw has no header: taken as S16_LE, 48000 Hz, 2 channels (no -c given)\n"},
        {"both.raw", 0, {"-r", "44100", "-c", "2"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        if (c.format != 0) {
            write_sound(path, c.format, 44100, 2, tone);
        } else {
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(tone.data()), std::streamsize(tone.size() * 2));
        }
        std::vector<std::string> args = {"play", path, "--fast", "-o", dir + "/out"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const run_result r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        if (*c.out != '\0') {
            EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out.find("converting"), std::string::npos) << r.out;
        }
        if (*c.err != '\0') {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), *c.err != '\0' ? 1 : 0) << r.err;
    }
}

// A run that gave the card nothing, or a recording too short to hold the
// tone, says so rather than report zeros as figures.
TEST_F(harness_test, reports_say_what_was_not_there) {
    const std::string in = sine_wav("sine.wav", 4410);
    // Less than a frame of the file: nothing is written.
    const run_result play = run({"play", in, "--fast", "-o", dir + "/out", "--duration", "0.00001"});
    ASSERT_EQ(play.status, 0) << play.err;
    EXPECT_NE(play.out.find("card out    not opened: nothing was written\n"), std::string::npos) << play.out;
    EXPECT_EQ(play.out.find("0 channels"), std::string::npos) << play.out;
    EXPECT_EQ(play.out.find("0 bytes, 0 ms after"), std::string::npos) << play.out;
    const run_result nothing =
        run({"play", in, "--fast", "-o", dir + "/out", "--duration", "0.00001", "--json"});
    ASSERT_EQ(nothing.status, 0) << nothing.err;
    const nlohmann::json p = nlohmann::json::parse(nothing.out);
    EXPECT_TRUE(p["card_out"].is_null() && p["stream"]["after_start"].is_null()) << nothing.out;

    // The simulated microphone hears its tone only from the second read on.
    const run_result text = run({"record", dir + "/short.wav", "-r", "16000", "-t", "0.01", "--fast"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("quality       1000 Hz: no tone found in the 0 frames measured\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find("SINAD"), std::string::npos) << text.out;
    const run_result json =
        run({"record", dir + "/short.wav", "-r", "16000", "-t", "0.01", "--fast", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json q = nlohmann::json::parse(json.out)["quality"];
    EXPECT_EQ(q["found"], false);
    EXPECT_TRUE(q["sinad_db"].is_null() && q["level_dbfs"].is_null()) << json.out;
}

TEST_F(harness_test, record_writes_the_format_its_name_names) {
    for (const char* name : {"rec.flac", "rec.aiff", "rec.wav"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name;
        const run_result r = run({"record", path, "-r", "16000", "-t", "0.2", "--fast"});
        ASSERT_EQ(r.status, 0) << r.err;
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        sf_close(f);
        const int major = info.format & SF_FORMAT_TYPEMASK;
        EXPECT_EQ(major, std::string(name).find(".flac") != std::string::npos   ? SF_FORMAT_FLAC
                         : std::string(name).find(".aiff") != std::string::npos ? SF_FORMAT_AIFF
                                                                                : SF_FORMAT_WAV);
        EXPECT_EQ(info.frames, 3200);
    }
}

// -------- reports people can use

TEST_F(harness_test, json_reports_hold_the_figures_as_one_object) {
    const std::string in = sine_wav("sine.wav", 44100);
    // In real time on the 8 kHz card, whose buffer is half a second: the report
    // comes only once the card has played all it was given.
    const run_result play = run({"play", in, "-P", "restricted-8k", "-o", dir + "/out", "--json"});
    ASSERT_EQ(play.status, 0) << play.err;
    const nlohmann::json p = nlohmann::json::parse(play.out);
    EXPECT_EQ(p["command"], "play");
    EXPECT_EQ(p["frames"]["given"], 44100);
    EXPECT_EQ(p["card_out"]["rate"], 8000);
    EXPECT_EQ(p["stream"]["after_start"]["latency_ms"], 512);
    EXPECT_DOUBLE_EQ(p["audio_seconds"].get<double>(), 1.0);
    EXPECT_GE(p["wall_seconds"].get<double>(), 1.0) << "reported before the card had played it";
    EXPECT_TRUE(p["first_frame_ms"].is_number()) << play.out;
    EXPECT_TRUE(p["stopped"].is_null());
    // What only a real card reports stands as null on the simulated one.
    EXPECT_EQ(p["standbys"], 0);
    EXPECT_TRUE(p["card_gone"].is_null() && p["cpu"].is_null()) << play.out;
    EXPECT_EQ(p["files"][0], dir + "/out/played-at-card.wav");
    // Nothing to say of the file: null, as everywhere else.
    for (const char* absent : {"conversion", "short_by", "assumed"})
        EXPECT_TRUE(p["source"][absent].is_null()) << absent << ": " << play.out;

    const run_result record =
        run({"record", dir + "/rec.wav", "-r", "16000", "-t", "0.5", "--fast", "--json"});
    ASSERT_EQ(record.status, 0) << record.err;
    const nlohmann::json r = nlohmann::json::parse(record.out);
    EXPECT_EQ(r["frames"]["written"], 8000);
    EXPECT_EQ(r["card_in"]["rate"], 48000);
    EXPECT_GT(r["converter_delay_ms"].get<double>(), 0);
    // The simulated microphone is silent until the first read returns: the
    // silence is at least that read's frames.
    EXPECT_GE(r["startup_silence"]["frames"].get<int>(), 2240 / 2);
    EXPECT_DOUBLE_EQ(r["startup_silence"]["ms"].get<double>(),
                     r["startup_silence"]["frames"].get<double>() / 16);
    EXPECT_GT(r["quality"]["sinad_db"].get<double>(), 80);
    EXPECT_EQ(r["quality"]["found"], true);
    EXPECT_TRUE(r["overruns"].is_null() && r["card_gone"].is_null()) << record.out;

    const run_result probe = run({"probe", "--json"});
    ASSERT_EQ(probe.status, 0) << probe.err;
    const nlohmann::json q = nlohmann::json::parse(probe.out);
    EXPECT_EQ(q["devices"]["mask"], 0x1004000);
    EXPECT_EQ(q["output"]["after_start"]["buffer_bytes"], 3776);
    EXPECT_EQ(q["output"]["after_start"]["channel_mask_name"], "AUDIO_CHANNEL_OUT_STEREO");
    EXPECT_EQ(q["input"]["card"]["rate"], 48000);
    EXPECT_FALSE(q["log"].empty());
}

TEST_F(harness_test, the_text_record_report_tells_silence_and_converter) {
    const run_result r = run({"record", dir + "/rec.wav", "-r", "16000", "-t", "0.3", "--fast"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("ms before the first sample ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("converter   48000 Hz to 16000 Hz, delay "), std::string::npos) << r.out;
    const run_result same = run({"record", dir + "/rec.wav", "-r", "48000", "-t", "0.3", "--fast"});
    EXPECT_NE(same.out.find("converter   none"), std::string::npos) << same.out;
}

TEST_F(harness_test, list_names_each_shipped_profile_on_a_line) {
    const run_result r = run({"list"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line :
         {"headset-48k        USB Headset; card 1; playback S16_LE, 2 ch at 48000 Hz; capture S16_LE, 1 ch"
          " at 48000 Hz\n",
          "restricted-8k      USB Speakerphone; card 1; playback S16_LE, 1 ch at 8000, 16000, 44100, 48000",
          "sets platform_cpu_zq=true\n", "mic-only           USB Microphone; card 1; capture S16_LE, 1 ch",
          "interface-6out-4in USB Audio Interface 6x4; card 1; playback S32_LE, 6 ch at 44100, 48000, 88200,"
          " 96000 Hz; capture S32_LE, 4 ch at",
          "loopback-48k       USB Loopback; card 1; playback S16_LE, 2 ch at 48000 Hz; capture S16_LE, 2 ch at"
          " 48000 Hz; playback looped back to capture after 5 ms\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 11) << r.out;
    EXPECT_EQ(run({"probe", "--list"}).out, r.out);
}

TEST_F(harness_test, without_gnuplot_and_sox_it_says_so_and_keeps_the_wav) {
    const std::string in = sine_wav("sine.wav", 4410);
    ASSERT_EQ(mkdir((dir + "/no-tools").c_str(), 0700), 0);
    const run_result r =
        run({"play", in, "--fast", "-o", dir + "/out"}, {"PATH=" + dir + "/no-tools"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("no PNG: gnuplot is not installed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no PNG: sox is not installed"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find(".png"), std::string::npos) << r.out;
    EXPECT_EQ(names_in(dir + "/out"), std::vector<std::string>{"played-at-card.wav"});
}

}  // namespace
