// The harness end to end: it runs as a user runs it, and what it leaves behind
// (the card's WAV, the recording, the report, the exit status) is checked.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <csignal>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/signal.h"

extern char** environ;

namespace {

struct run_result {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

struct wav {
    int rate = 0, channels = 0;
    std::vector<int16_t> samples;
    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

bool read_wav(const std::string& path, wav* w) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) return false;
    w->rate = info.samplerate;
    w->channels = info.channels;
    w->samples.resize(size_t(info.frames) * size_t(info.channels));
    sf_readf_short(f, w->samples.data(), info.frames);
    sf_close(f);
    return true;
}

void write_sound(const std::string& path, int format, int rate, int channels,
                 const std::vector<int16_t>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_short(f, samples.data(), sf_count_t(samples.size() / size_t(channels)));
    sf_close(f);
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(dir, ignored))
        names.push_back(e.path().filename().string());
    return names;
}

class harness_test : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/harness-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
    }

    // Runs the harness with args; env entries ("NAME=value") come before the
    // test's own environment, or replace it with scrub.
    run_result run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        return finish(start(HARNESS_PATH, args, env));
    }

    struct started {
        pid_t pid = -1;
        std::string out, err;
    };

    started start(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, bool scrub = false, const std::string& cwd = "") {
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        std::vector<std::string> env_all = env;
        for (char** e = environ; !scrub && *e != nullptr; ++e) env_all.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env_all) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        started s;
        s.out = dir + "/.stdout-" + std::to_string(++spawned_);
        s.err = dir + "/.stderr-" + std::to_string(spawned_);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&files, cwd.c_str());
        if (posix_spawnp(&s.pid, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) s.pid = -1;
        posix_spawn_file_actions_destroy(&files);
        return s;
    }

    run_result finish(const started& s) {
        run_result r;
        if (s.pid > 0) {
            int status = 0;
            waitpid(s.pid, &status, 0);
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        r.out = slurp(s.out);
        r.err = slurp(s.err);
        std::remove(s.out.c_str());
        std::remove(s.err.c_str());
        return r;
    }

    // A 1 kHz sine at half of full scale, 16-bit stereo at 44100 Hz.
    std::string sine_wav(const std::string& name, size_t frames = 44100) {
        const std::string path = dir + "/" + name;
        write_sound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                    korvane_test::sine(frames, 2, 1000, 44100));
        return path;
    }

    std::string dir;
    int spawned_ = 0;
};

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
    EXPECT_NE(r.out.find("card out    " + std::to_string(c.rate) + " Hz"), std::string::npos) << r.out;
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
                             "16-bit mono 16000 Hz", "card in     48000 Hz, 1 channel"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    for (const char* file : {"signal-44k1.wav", "played-at-card.wav", "spectrum.png", "spectrogram.png",
                             "recorded-16k.wav"})
        EXPECT_NE(r.out.find(dir + "/demo/" + file), std::string::npos) << file;
    wav recorded;
    ASSERT_TRUE(read_wav(dir + "/demo/recorded-16k.wav", &recorded));
    EXPECT_EQ(recorded.frames(), 8000u);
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
          "  card          48000 Hz, 2 channels\n", "  card          48000 Hz, 1 channel\n",
          "  D usb_audio_hw: sampleRate: 48000\n"})
        EXPECT_NE(headset.out.find(line), std::string::npos) << line << headset.out;

    const run_result restricted = run({"probe", "-P", "restricted-8k", "-D", "3"});
    ASSERT_EQ(restricted.status, 0) << restricted.err;
    for (const char* line : {"card 3\n", "  card          8000 Hz, 1 channel\n",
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

// -------- bad input: one line on stderr, a non-zero status, no output left behind

TEST_F(harness_test, bad_input_is_one_line_and_a_failure_leaving_no_output) {
    const std::string good = sine_wav("good.wav", 4410);
    std::ofstream(dir + "/broken.wav") << "RIFF....WAVEfmt this is not audio";
    ASSERT_EQ(mkdir((dir + "/empty-profile").c_str(), 0700), 0);
    const std::string out = dir + "/out";
    struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* says;
        int status;
    } cases[] = {
        {{"play", dir + "/missing.wav", "--fast", "-o", out}, {}, "cannot read", 1},
        {{"play", dir + "/broken.wav", "--fast", "-o", out}, {}, "cannot read", 1},
        {{"play", good, "--fast", "-o", out, "-P", dir + "/empty-profile"}, {}, "no stream description", 1},
        {{"play", good, "--fast", "-o", out, "-P", "no-such-card"}, {}, "no card profile named", 1},
        {{"play", good, "--fast", "-o", out, "-P", "mic-only"}, {}, "did not start the card", 1},
        {{"play", good, "--fast", "-o", out, "--module", dir + "/nothing.so"}, {}, "cannot load the module", 1},
        {{"play", good, "--alsa", "-P", "headset-48k", "-o", out},
         {"ALSA_CONFIG_PATH=" + dir + "/no-such.conf"}, "cannot open hw:1,0", 1},
        {{"play", good, "--loud"}, {}, "unknown option '--loud'", 2},
        {{"play", good, "-p", "256"}, {}, "-p and -n go together", 2},
        {{"play", good, "-p", "0", "-n", "4"}, {}, "bad value '0' for -p: a whole number from 1", 2},
        {{"play", dir + "/x.raw", "-r", "0"}, {}, "bad value '0' for -r", 2},
        {{"play", dir + "/x.raw", "--channels=0"}, {}, "bad value '0' for --channels", 2},
        {{"play", good, "-D", "hw:one"}, {}, "bad value 'hw:one' for -D", 2},
        {{"play", good, "--fast=yes"}, {}, "--fast takes no value", 2},
        {{"play", good, "-vq"}, {}, "unknown option '-q'", 2},
        {{"play", good, "--duration"}, {}, "--duration needs a value", 2},
        {{"record", out + "/r.wav", "-r", "fast"}, {}, "bad value 'fast' for -r", 2},
        {{"record", dir + "/r.mp3", "-t", "0.1", "--fast"}, {}, "cannot tell a format from the name", 2},
        {{"record", dir + "/r.wav", "-r", "16000", "--tone", "8000"}, {}, "not below the stream's Nyquist", 2},
        {{"record", dir + "/no-folder/r.wav", "-t", "0.1", "--fast"}, {}, "cannot write into", 1},
        {{"record", dir + "/r.wav", "-t", "0.1", "--fast", "-P", "dac-44k1-48k"}, {}, "could not open an input stream", 1},
        {{"probe", "extra"}, {}, "unexpected argument", 2},
        {{"shout"}, {}, "unknown command 'shout'", 2},
        {{"list", "extra"}, {}, "unexpected argument", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.says);
        const run_result r = run(c.args, c.env);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "an output folder left behind";
        for (const char* name : {"/r.wav", "/r.mp3"}) EXPECT_NE(access((dir + name).c_str(), F_OK), 0) << name;
    }
}

TEST_F(harness_test, every_command_has_help_and_version) {
    for (const char* command : {"play", "record", "probe", "list", "demo"}) {
        const run_result r = run({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.out.rfind(std::string("usage: usb-audio-harness ") + command, 0), 0u) << r.out;
        const run_result v = run({command, "--version"});
        EXPECT_EQ(v.status, 0) << command;
        EXPECT_EQ(v.out.rfind("usb-audio-harness ", 0), 0u) << v.out;
        EXPECT_EQ(std::count(v.out.begin(), v.out.end(), '\n'), 1) << v.out;
    }
    EXPECT_EQ(run({"--version"}).out, run({"play", "--version"}).out);
}

// -------- the command line as aplay takes it

TEST_F(harness_test, options_take_every_getopt_form) {
    ASSERT_EQ(mkdir((dir + "/cwd").c_str(), 0700), 0);
    write_sound(dir + "/cwd/-odd.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                korvane_test::sine(4410, 2, 1000, 44100));
    struct {
        std::vector<std::string> args;
        const char* out;
        const char* err;
    } cases[] = {
        {{"probe", "--profile=restricted-8k"}, "profile restricted-8k, card 1\n", ""},
        {{"probe", "-Prestricted-8k", "-Dhw:3,0"}, "profile restricted-8k, card 3\n", ""},
        {{"probe", "--prof", "only-96k", "-D", "hw:4"}, "profile only-96k, card 4\n", ""},
        {{"probe", "-vPheadset-48k"}, "profile headset-48k", "D usb_audio_hw: "},
        {{"play", "--fast", "-o", "out", "--", "-odd.wav"}, "files       out/played-at-card.wav\n", ""},
        {{"play", "--fast", "-oout", "--duration=0.05", "--", "-odd.wav"}, "2205 given at 44100 Hz", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const run_result r = finish(start(HARNESS_PATH, c.args, {}, false, dir + "/cwd"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

// -------- what a file holds, what is written

TEST_F(harness_test, a_truncated_file_plays_what_is_there_and_says_so) {
    const std::string wav_file = sine_wav("whole.wav", 44100);
    const std::string flac_file = dir + "/whole.flac";
    write_sound(flac_file, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, korvane_test::sine(44100, 2, 1000, 44100));
    struct {
        std::string whole, cut;
        size_t bytes;  // kept of the file
        const char* says;
        double frames_at_card;  // 0: as many as were decoded, not known beforehand
    } cases[] = {
        // 4410 of the 44100 frames the header promises.
        {wav_file, dir + "/cut.wav", 44 + 4410 * 4, ": header says 44100 frames, read 4410; playing what is there", 4800},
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

// -------- stopped by a signal: what was done is kept, the status is the shell's

TEST_F(harness_test, a_signal_stops_cleanly_keeping_valid_files) {
    const std::string in = sine_wav("long.wav", 44100 * 20);
    struct {
        std::vector<std::string> args;
        const char* started_when;  // in the output folder, or on stderr with -v
        int signal, status;
        std::string file;
        size_t full_frames;
    } cases[] = {
        {{"play", in, "-o", dir + "/out"}, ".played-at-card.wav.partial-", SIGINT, 130,
         dir + "/out/played-at-card.wav", 48000 * 20},
        {{"record", dir + "/rec.wav", "-r", "16000", "-t", "20", "-v"}, "pcm_open in", SIGTERM, 143,
         dir + "/rec.wav", 16000 * 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const started s = start(HARNESS_PATH, c.args, {});
        ASSERT_GT(s.pid, 0);
        bool running = false;
        for (int i = 0; i < 2000 && !running; ++i) {
            usleep(10000);
            running = slurp(s.err).find(c.started_when) != std::string::npos;
            for (const std::string& name : names_in(dir + "/out"))
                running = running || name.find(c.started_when) == 0;
        }
        ASSERT_TRUE(running) << slurp(s.err);
        usleep(200000);
        kill(s.pid, c.signal);
        const run_result r = finish(s);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.out.find(std::string("stopped     by ") + (c.signal == SIGINT ? "SIGINT" : "SIGTERM")),
                  std::string::npos) << r.out;
        wav w;
        ASSERT_TRUE(read_wav(c.file, &w)) << "a valid file after the stop";
        EXPECT_LT(w.frames(), c.full_frames);
        for (const std::string& name : names_in(dir + "/out"))
            EXPECT_EQ(name.find(".played"), std::string::npos) << "left behind: " << name;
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
    EXPECT_EQ(p["files"][0], dir + "/out/played-at-card.wav");

    const run_result record = run({"record", dir + "/rec.wav", "-r", "16000", "-t", "0.5", "--fast", "--json"});
    ASSERT_EQ(record.status, 0) << record.err;
    const nlohmann::json r = nlohmann::json::parse(record.out);
    EXPECT_EQ(r["frames"]["written"], 8000);
    EXPECT_EQ(r["card_in"]["rate"], 48000);
    EXPECT_GT(r["converter_delay_ms"].get<double>(), 0);
    // The simulated microphone is silent until the first read returns: the
    // silence is at least that read's frames.
    EXPECT_GE(r["startup_silence"]["frames"].get<int>(), 2240 / 2);
    EXPECT_DOUBLE_EQ(r["startup_silence"]["ms"].get<double>(), r["startup_silence"]["frames"].get<double>() / 16);
    EXPECT_GT(r["quality"]["sinad_db"].get<double>(), 80);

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
    for (const char* line : {"headset-48k        USB Headset; card 1; playback 2 ch at 48000 Hz; capture 1 ch at 48000 Hz\n",
                             "restricted-8k      USB Speakerphone; card 1; playback 1 ch at 8000, 16000, 44100, 48000 Hz;",
                             "sets platform_cpu_zq=true\n", "mic-only           USB Microphone; card 1; capture 1 ch"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6) << r.out;
    EXPECT_EQ(run({"probe", "--list"}).out, r.out);
}

TEST_F(harness_test, without_gnuplot_and_sox_it_says_so_and_keeps_the_wav) {
    const std::string in = sine_wav("sine.wav", 4410);
    ASSERT_EQ(mkdir((dir + "/no-tools").c_str(), 0700), 0);
    const run_result r = run({"play", in, "--fast", "-o", dir + "/out"}, {"PATH=" + dir + "/no-tools"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("no PNG: gnuplot is not installed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no PNG: sox is not installed"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find(".png"), std::string::npos) << r.out;
    EXPECT_EQ(names_in(dir + "/out"), std::vector<std::string>{"played-at-card.wav"});
}

// -------- installed

// Installed into a fresh prefix, then moved elsewhere, it runs from another
// folder with nothing of the test's environment, and (where a mount namespace
// can be had) with the build tree and the sources hidden under empty folders.
TEST_F(harness_test, the_installed_harness_runs_without_the_build_tree) {
    const run_result installed =
        finish(start(CMAKE_COMMAND_PATH, {"--install", BUILD_DIR, "--prefix", dir + "/prefix"}, {}));
    ASSERT_EQ(installed.status, 0) << installed.err;
    ASSERT_EQ(std::rename((dir + "/prefix").c_str(), (dir + "/moved").c_str()), 0);
    EXPECT_EQ(access((dir + "/moved/share/usb-audio-harness/cards/headset-48k/stream0").c_str(), R_OK), 0);
    const std::string completion = dir + "/moved/share/bash-completion/completions/usb-audio-harness";
    EXPECT_EQ(finish(start("bash", {"-c", "source \"$0\" && complete -p usb-audio-harness", completion}, {}))
                  .status, 0);
    ASSERT_EQ(mkdir((dir + "/elsewhere").c_str(), 0700), 0);
    const std::string in = sine_wav("elsewhere/sine.wav", 4410);
    const std::string harness = dir + "/moved/bin/usb-audio-harness";
    // A sanitized build's harness keeps its checks, but not the leak check, whose
    // suppressions live in the hidden sources.
    std::vector<std::string> clean = {"PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0"};
    if (const char* ubsan = std::getenv("UBSAN_OPTIONS")) clean.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
    const bool can_hide = finish(start("unshare", {"-rm", "true"}, clean, true)).status == 0;
    if (!can_hide) std::fprintf(stderr, "no mount namespace here: the build tree stays in view\n");
    const auto hidden = [&](const std::vector<std::string>& args) {
        if (!can_hide) return finish(start(harness, args, clean, true, dir + "/elsewhere"));
        std::string script = "mount -t tmpfs none \"$1\" && mount -t tmpfs none \"$2\" && shift 2 && exec \"$@\"";
        std::vector<std::string> all = {"-rm", "sh", "-c", script, "sh", BUILD_DIR, SOURCE_DIR, harness};
        all.insert(all.end(), args.begin(), args.end());
        return finish(start("unshare", all, clean, true, dir + "/elsewhere"));
    };
    const run_result probe = hidden({"probe", "-P", "restricted-8k"});
    ASSERT_EQ(probe.status, 0) << probe.err;
    EXPECT_NE(probe.out.find("  card          8000 Hz, 1 channel\n"), std::string::npos) << probe.out;
    const run_result play = hidden({"play", "sine.wav", "--fast", "-o", "out"});
    ASSERT_EQ(play.status, 0) << play.err;
    EXPECT_NE(play.out.find("files       out/played-at-card.wav\n"), std::string::npos) << play.out;
    wav at_card;
    ASSERT_TRUE(read_wav(dir + "/elsewhere/out/played-at-card.wav", &at_card));
    EXPECT_NEAR(double(at_card.frames()), 4800, 16);
    EXPECT_EQ(hidden({"list"}).status, 0);
}

}  // namespace
