/*
 * Spawns programs with stdout and stderr sent to files in the test's own folder, waits for them,
 * and reads back the text and sound they leave. start hands a pid and two file names to finish,
 * which reaps the process and deletes both files, so finish is called once for each start, before
 * TearDown removes the folder. run does both in a row.
 */
#include "tests/support/harness_fixture.h"

#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/signal.h"

extern char** environ;

namespace korvane_test {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

namespace {

// Reads all of a file's frames with read (sf_readf_short or sf_readf_int); its
// subformat through *format.
template <class Sample, class Read>
bool read_frames(const std::string& path, int* rate, int* channels, std::vector<Sample>* samples,
                 int* format, Read read) {
    // libsndfile wants the format field zero when it opens a file for reading; sf_open then fills
    // the struct in.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) return false;
    *rate = info.samplerate;
    *channels = info.channels;
    *format = info.format & SF_FORMAT_SUBMASK;
    // The readf calls count frames but fill one sample per channel, so 100 stereo frames need 200
    // elements.
    samples->resize(size_t(info.frames) * size_t(info.channels));
    read(f, samples->data(), info.frames);
    sf_close(f);
    return true;
}

// Other subformats, such as float, give 0, and read_wide_wav still returns true with bits 0.
int bits_of(int subformat) {
    switch (subformat) {
    case SF_FORMAT_PCM_U8: case SF_FORMAT_PCM_S8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32: return 32;
    default: return 0;
    }
}

}  // namespace

bool read_wav(const std::string& path, wav* w) {
    int format = 0;
    return read_frames(path, &w->rate, &w->channels, &w->samples, &format, sf_readf_short);
}

bool read_wide_wav(const std::string& path, wide_wav* w) {
    int format = 0;
    if (!read_frames(path, &w->rate, &w->channels, &w->samples, &format, sf_readf_int)) return false;
    w->bits = bits_of(format);
    return true;
}

void write_sound(const std::string& path, int format, int rate, int channels,
                 const std::vector<int16_t>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // A failure leaves only this function; a caller such as sine_wav goes on and returns the path
    // all the same.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_short(f, samples.data(), sf_count_t(samples.size() / size_t(channels)));
    sf_close(f);
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    // With an error code the iterator for a missing folder is simply empty; without one its
    // constructor would throw.
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(dir, ignored))
        names.push_back(e.path().filename().string());
    return names;
}

void harness_test::SetUp() {
    char pattern[] = "/tmp/harness-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
}

void harness_test::TearDown() { std::filesystem::remove_all(dir); }

run_result harness_test::run(const std::vector<std::string>& args,
                             const std::vector<std::string>& env) {
    return finish(start(HARNESS_PATH, args, env));
}

harness_test::started harness_test::start(const std::string& program,
                                          const std::vector<std::string>& args,
                                          const std::vector<std::string>& env, bool scrub,
                                          const std::string& cwd) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of all, so it must be complete first: a later insertion
    // could move them.
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // glibc's getenv takes the first match, so an entry given here wins over an inherited one of
    // the same name.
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
    // The search uses this process's PATH, even when scrub leaves the child without one.
    if (posix_spawnp(&s.pid, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) s.pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return s;
}

run_result harness_test::finish(const started& s) {
    run_result r;
    // A failed spawn has pid -1, which waitpid would take to mean any child; the status then stays
    // -1.
    if (s.pid > 0) {
        int status = 0;
        waitpid(s.pid, &status, 0);
        // Exit code 3 gives 3; a process killed by SIGSEGV, signal 11, gives 139.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    r.out = slurp(s.out);
    r.err = slurp(s.err);
    std::remove(s.out.c_str());
    std::remove(s.err.c_str());
    return r;
}

std::string harness_test::sine_wav(const std::string& name, size_t frames) {
    const std::string path = dir + "/" + name;
    write_sound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                sine(frames, 2, 1000, 44100));
    return path;
}

}  // namespace korvane_test
