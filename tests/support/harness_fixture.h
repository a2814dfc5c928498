// The harness's tests' fixture: each test has a fresh folder, runs the harness
// (or another program) as a user would, and reads back what it left.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvane_test {

struct run_result {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string& path);

struct wav {
    int rate = 0, channels = 0;
    std::vector<int16_t> samples;
    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

// Any file libsndfile reads, as 16-bit samples; false when it cannot be read.
bool read_wav(const std::string& path, wav* w);

// A file's samples exact, left-justified 32-bit, and its sample width.
struct wide_wav {
    int rate = 0, channels = 0, bits = 0;
    std::vector<int32_t> samples;
    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};
bool read_wide_wav(const std::string& path, wide_wav* w);
void write_sound(const std::string& path, int format, int rate, int channels,
                 const std::vector<int16_t>& samples);
// The names in a folder; none when it does not exist.
std::vector<std::string> names_in(const std::string& dir);

class harness_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the harness with args; env entries ("NAME=value") come before the
    // test's own environment.
    run_result run(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

    struct started {
        pid_t pid = -1;
        std::string out, err;  // the files its stdout and stderr go to
    };
    // Starts program (found on PATH) with args; with scrub, env is all of its
    // environment; cwd: where it runs, "" for here.
    started start(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, bool scrub = false,
                  const std::string& cwd = "");
    // Waits for it; the status is 128 + the signal's number for a killed one.
    run_result finish(const started& s);

    // A 1 kHz sine at half of full scale, 16-bit stereo at 44100 Hz, in dir.
    std::string sine_wav(const std::string& name, size_t frames = 44100);

    std::string dir;

private:
    int spawned_ = 0;
};

}  // namespace korvane_test
