// The contracts the module relies on in the host's stand-ins: key-value texts,
// the PCM double and its card, properties, the kernel-files and sleep seams, and
// the log.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/log_control.h"
#include "host/pcm_control.h"
#include "host/proc_control.h"
#include "host/property_control.h"
#include "host/sleep_control.h"
#include "platform/pcm.h"
#include "platform/utils.h"

// Declared by <fcntl.h> only when fortified; the seam must catch them either way.
extern "C" int __open_2(const char* path, int flags);
extern "C" int __open64_2(const char* path, int flags);

namespace {

using clock_type = std::chrono::steady_clock;

// A private folder under the system's temporary one, removed with its files.
class temp_dir {
public:
    temp_dir() {
        char name[] = "/tmp/korvane_host_XXXXXX";
        path_ = mkdtemp(name) != nullptr ? name : "";
    }
    ~temp_dir() {
        const std::string command = "rm -rf '" + path_ + "'";
        if (!path_.empty() && std::system(command.c_str()) != 0) std::perror("rm");
    }
    const std::string& path() const { return path_; }
    std::string put(const std::string& relative, const std::string& content) const {
        const std::string full = path_ + "/" + relative;
        const size_t slash = full.rfind('/');
        const std::string command = "mkdir -p '" + full.substr(0, slash) + "'";
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
        std::ofstream(full, std::ios::binary) << content;
        return full;
    }

private:
    std::string path_;
};

std::string read_all(int fd) {
    std::string text;
    char chunk[256];
    ssize_t n = 0;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, size_t(n));
    return text;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
    return v;
}

uint16_t le16(const std::string& bytes, size_t at) {
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

// ---------------------------------------------------------------- str_parms

struct parms_case {
    const char* text;
    const char* key;
    int len;
    int result;
    const char* out;  // what out holds afterwards; "untouched" for the sentinel
};

TEST(StrParms, GetStrFollowsTheTable) {
    const std::string forty(40, 'x');
    const std::string forty_text = "long=" + forty;
    const parms_case cases[] = {
        {"a=1;b=22", "b", 32, 2, "22"},
        {"a=1;b=22", "c", 32, -ENOENT, "untouched"},
        {"a=;b=2", "a", 32, 0, ""},
        {"flag;b=2", "flag", 32, 0, ""},
        {"key=abcdef", "key", 4, 6, "abc"},
        {"key=abcdef", "key", 1, 6, ""},
        {"a=1;a=2", "a", 32, 1, "2"},
        {forty_text.c_str(), "long", 32, 40, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        {" a = 1 ;b=2", " a ", 32, 3, " 1 "},
        {" a = 1 ;b=2", "a", 32, -ENOENT, "untouched"},
        {"k=x=y;;", "k", 32, 3, "x=y"},
        {"", "a", 32, -ENOENT, "untouched"},
        {nullptr, "a", 32, -ENOENT, "untouched"},
    };
    for (const parms_case& c : cases) {
        SCOPED_TRACE(std::string(c.text != nullptr ? c.text : "(null)") + " / " + c.key);
        str_parms* parms = str_parms_create_str(c.text);
        ASSERT_NE(parms, nullptr);
        char out[64] = "untouched";
        EXPECT_EQ(str_parms_get_str(parms, c.key, out, c.len), c.result);
        EXPECT_STREQ(out, c.out);
        str_parms_destroy(parms);
    }
}

TEST(StrParms, RefusesNullArgumentsAndNoRoom) {
    str_parms* parms = str_parms_create_str("a=1");
    char out[8] = "keep";
    EXPECT_EQ(str_parms_get_str(nullptr, "a", out, 8), -EINVAL);
    EXPECT_EQ(str_parms_get_str(parms, nullptr, out, 8), -EINVAL);
    EXPECT_EQ(str_parms_get_str(parms, "a", nullptr, 8), -EINVAL);
    EXPECT_EQ(str_parms_get_str(parms, "a", out, 0), -EINVAL);
    EXPECT_EQ(str_parms_get_str(parms, "a", out, -1), -EINVAL);
    EXPECT_STREQ(out, "keep");
    str_parms_destroy(parms);
    str_parms_destroy(nullptr);
}

// ---------------------------------------------------------------- PCM

pcm_config card_config(uint32_t rate, uint32_t channels, uint32_t period = 256,
                       uint32_t periods = 4) {
    pcm_config config{};
    config.channels = channels;
    config.rate = rate;
    config.period_size = period;
    config.period_count = periods;
    config.format = PCM_FORMAT_S16_LE;
    return config;
}

std::vector<int16_t> ramp(size_t samples, int16_t from) {
    std::vector<int16_t> v(samples);
    for (size_t i = 0; i < samples; ++i) v[i] = int16_t(from + int(i));
    return v;
}

int write_samples(pcm* p, const std::vector<int16_t>& samples) {
    return pcm_write(p, samples.data(), unsigned(samples.size() * sizeof(int16_t)));
}

class Pcm : public ::testing::Test {
protected:
    void SetUp() override { host::pcm_reset(); }
    void TearDown() override { host::pcm_reset(); }
};

TEST_F(Pcm, FailedOpensAreDistinctNotReadyAndReachNoCard) {
    host::pcm_fail_open("cannot open device /dev/snd/pcmC1D0p");
    pcm_config config = card_config(48000, 2);
    pcm* a = pcm_open(1, 0, PCM_OUT, &config);
    pcm* b = pcm_open(1, 0, PCM_OUT, &config);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    for (pcm* p : {a, b}) {
        EXPECT_EQ(pcm_is_ready(p), 0);
        EXPECT_STREQ(pcm_get_error(p), "cannot open device /dev/snd/pcmC1D0p");
        EXPECT_LT(write_samples(p, ramp(4, 0)), 0);
        int16_t in[4] = {};
        EXPECT_LT(pcm_read(p, in, sizeof in), 0);
    }
    EXPECT_TRUE(host::pcm_played().empty());
    EXPECT_EQ(pcm_close(a), 0);
    EXPECT_EQ(pcm_close(b), 0);

    host::pcm_fail_open(nullptr);
    pcm* good = pcm_open(1, 0, PCM_OUT, &config);
    EXPECT_NE(pcm_is_ready(good), 0);
    EXPECT_EQ(write_samples(good, ramp(4, 0)), 0);
    pcm_close(good);
}

TEST_F(Pcm, RefusesBadConfigsAndHandlesCleanly) {
    pcm_config no_channels = card_config(48000, 0);
    pcm_config no_buffer = card_config(48000, 2, 0, 4);
    pcm_config other_format = card_config(48000, 2);
    other_format.format = pcm_format(2);
    for (pcm_config* config : {static_cast<pcm_config*>(nullptr), &no_channels, &no_buffer,
                               &other_format}) {
        pcm* p = pcm_open(0, 0, PCM_OUT, config);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(pcm_is_ready(p), 0);
        EXPECT_STRNE(pcm_get_error(p), "");
        EXPECT_EQ(pcm_close(p), 0);
    }
    EXPECT_EQ(pcm_is_ready(nullptr), 0);
    EXPECT_NE(pcm_get_error(nullptr), nullptr);
    EXPECT_EQ(write_samples(nullptr, ramp(2, 0)), -EINVAL);
    EXPECT_EQ(pcm_read(nullptr, nullptr, 0), -EINVAL);
    EXPECT_EQ(pcm_close(nullptr), -EINVAL);

    // A handle the module kept across pcm_reset is refused, not used.
    pcm_config config = card_config(48000, 2);
    pcm* kept = pcm_open(0, 0, PCM_OUT, &config);
    host::pcm_reset();
    EXPECT_EQ(pcm_is_ready(kept), 0);
    EXPECT_EQ(write_samples(kept, ramp(2, 0)), -EBADF);
    EXPECT_EQ(pcm_close(kept), -EBADF);
}

TEST_F(Pcm, WritesFailFromTheNthOnAndReachNoCard) {
    pcm_config config = card_config(48000, 1);
    pcm* p = pcm_open(1, 0, PCM_OUT, &config);
    host::pcm_fail_writes(3, -EIO);
    const std::vector<int> expected = {0, 0, -EIO, -EIO};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(write_samples(p, ramp(2, int16_t(10 * i))), expected[i]) << "write " << i + 1;
    }
    EXPECT_EQ(host::pcm_played(0), (std::vector<int16_t>{0, 1, 10, 11}));
    EXPECT_STRNE(pcm_get_error(p), "");
    const auto writes = host::pcm_calls(host::pcm_op::write);
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[2].result, -EIO);
    EXPECT_EQ(writes[2].bytes, 4u);
    host::pcm_fail_writes(0, 0);
    EXPECT_EQ(write_samples(p, ramp(2, 50)), 0);
    pcm_close(p);
}

TEST_F(Pcm, KeepsPlayedDataPerHandleInOrder) {
    pcm_config stereo = card_config(48000, 2);
    pcm_config capture = card_config(16000, 1);
    pcm* a = pcm_open(1, 0, PCM_OUT, &stereo);
    pcm* in = pcm_open(1, 0, PCM_IN, &capture);
    pcm* b = pcm_open(2, 3, PCM_OUT, &stereo);
    EXPECT_EQ(write_samples(a, ramp(4, 100)), 0);
    EXPECT_EQ(write_samples(b, ramp(2, 200)), 0);
    EXPECT_EQ(write_samples(a, ramp(2, 300)), 0);
    EXPECT_EQ(pcm_write(a, ramp(3, 0).data(), 6), -EINVAL) << "1.5 stereo frames";
    EXPECT_EQ(write_samples(in, ramp(2, 0)), -EINVAL) << "a capture handle";
    EXPECT_EQ(pcm_write(a, nullptr, 0), 0);

    EXPECT_EQ(host::pcm_played(0), (std::vector<int16_t>{100, 101, 102, 103, 300, 301}));
    EXPECT_EQ(host::pcm_played(2), (std::vector<int16_t>{200, 201}));
    EXPECT_EQ(host::pcm_played(),
              (std::vector<int16_t>{100, 101, 102, 103, 200, 201, 300, 301}));

    std::vector<int16_t> heard(8, 0x5555);
    EXPECT_EQ(pcm_read(in, heard.data(), 16), 0);
    EXPECT_EQ(heard, std::vector<int16_t>(8, 0));
    EXPECT_EQ(pcm_read(a, heard.data(), 16), -EINVAL) << "a playback handle";

    const auto opens = host::pcm_calls(host::pcm_op::open);
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_EQ(opens[2].handle, 2);
    EXPECT_EQ(opens[2].card, 2u);
    EXPECT_EQ(opens[2].device, 3u);
    EXPECT_EQ(opens[1].flags, PCM_IN);
    EXPECT_EQ(opens[1].config.rate, 16000u);
    for (pcm* p : {a, in, b}) EXPECT_EQ(pcm_close(p), 0);
    EXPECT_EQ(host::pcm_played(0).size(), 6u) << "kept after close";
}

TEST_F(Pcm, WavHoldsEverythingPlayedWithItsFormat) {
    temp_dir dir;
    const std::string path = dir.path() + "/out.wav";
    host::pcm_wav(path.c_str());
    pcm_config mono = card_config(44100, 1);
    pcm_config stereo = card_config(48000, 2);
    // A stream reopened after standby goes on in the same file; another format
    // stays out of it.
    pcm* first = pcm_open(1, 0, PCM_OUT, &mono);
    pcm* other = pcm_open(1, 0, PCM_OUT, &stereo);
    write_samples(first, ramp(100, 0));
    write_samples(other, ramp(8, 0));
    pcm_close(first);
    pcm* again = pcm_open(1, 0, PCM_OUT, &mono);
    write_samples(again, ramp(50, 100));
    pcm_close(again);
    pcm_close(other);

    const std::string wav = file_bytes(path);
    ASSERT_EQ(wav.size(), 44u + 300u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, 4), 36u + 300u);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1u);
    EXPECT_EQ(le16(wav, 22), 1u);
    EXPECT_EQ(le32(wav, 24), 44100u);
    EXPECT_EQ(le32(wav, 28), 44100u * 2);
    EXPECT_EQ(le16(wav, 32), 2u);
    EXPECT_EQ(le16(wav, 34), 16u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(le32(wav, 40), 300u);
    const std::vector<int16_t> expected = ramp(150, 0);
    EXPECT_EQ(std::memcmp(wav.data() + 44, expected.data(), 300), 0);
}

TEST_F(Pcm, RealTimeWritesWaitForRoomAndCountUnderruns) {
    host::sleep_reset();
    host::pcm_real_time(true);
    // 400 ms of buffer: the first write fills it, the next waits one period.
    pcm_config roomy = card_config(48000, 1, 4800, 4);
    pcm* p = pcm_open(1, 0, PCM_OUT, &roomy);
    const auto start = clock_type::now();
    EXPECT_EQ(write_samples(p, std::vector<int16_t>(4800 * 4)), 0);
    EXPECT_EQ(write_samples(p, std::vector<int16_t>(4800)), 0);
    EXPECT_GE(clock_type::now() - start, std::chrono::milliseconds(95));
    EXPECT_EQ(host::pcm_underruns(), 0u);
    EXPECT_TRUE(host::sleeps().empty()) << "the card's waits bypass the usleep seam";
    pcm_close(p);

    // 20 ms of buffer, left to run dry.
    pcm_config small = card_config(48000, 1, 480, 2);
    pcm* q = pcm_open(1, 0, PCM_OUT, &small);
    EXPECT_EQ(write_samples(q, std::vector<int16_t>(480)), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(write_samples(q, std::vector<int16_t>(480)), 0);
    EXPECT_EQ(host::pcm_underruns(), 1u);
    pcm_close(q);
}

// ---------------------------------------------------------------- properties

class Properties : public ::testing::Test {
protected:
    void SetUp() override {
        host::property_reset();
        unsetenv("KORVANE_PROPERTIES");
    }
    void TearDown() override {
        host::property_reset();
        unsetenv("KORVANE_PROPERTIES");
        for (const char* key : {"korvane.a", "korvane.b", "korvane.c", "korvane.d"}) unsetenv(key);
    }
};

TEST_F(Properties, MemoryThenFileThenEnvironmentThenDefault) {
    temp_dir dir;
    const std::string file = dir.put("props", "# korvane.c=commented\n"
                                              "korvane.a=file\n"
                                              "korvane.b=old\n"
                                              "  korvane.b = file \r\n"
                                              "korvane.d=\n");
    setenv("KORVANE_PROPERTIES", file.c_str(), 1);
    for (const char* key : {"korvane.a", "korvane.b", "korvane.c", "korvane.d"}) {
        setenv(key, "env", 1);
    }
    host::property_set("korvane.a", "memory");

    const struct {
        const char* key;
        const char* fallback;
        const char* value;
    } cases[] = {
        {"korvane.a", "dflt", "memory"},
        {"korvane.b", "dflt", "file"},
        {"korvane.c", "dflt", "env"},
        {"korvane.d", "dflt", "dflt"},  // empty reads as unset, as on the platform
        {"korvane.none", "dflt", "dflt"},
        {"korvane.none", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        char value[PROPERTY_VALUE_MAX];
        EXPECT_EQ(property_get(c.key, value, c.fallback), int(std::strlen(c.value)));
        EXPECT_STREQ(value, c.value);
    }

    host::property_set("korvane.a", nullptr);
    char value[PROPERTY_VALUE_MAX];
    property_get("korvane.a", value, "dflt");
    EXPECT_STREQ(value, "file");
}

TEST_F(Properties, TruncatesAt91AndRefusesNulls) {
    const std::string long_text(200, 'p');
    host::property_set("korvane.long", long_text.c_str());
    for (const char* fallback : {"dflt", long_text.c_str()}) {
        char value[PROPERTY_VALUE_MAX + 8];
        std::memset(value, '#', sizeof value);
        const char* key = fallback == long_text.c_str() ? "korvane.none" : "korvane.long";
        EXPECT_EQ(property_get(key, value, fallback), PROPERTY_VALUE_MAX - 1);
        EXPECT_EQ(std::string(value), long_text.substr(0, PROPERTY_VALUE_MAX - 1));
        EXPECT_EQ(value[PROPERTY_VALUE_MAX], '#') << "wrote past the caller's buffer";
    }
    char value[PROPERTY_VALUE_MAX] = "stale";
    EXPECT_EQ(property_get(nullptr, value, "dflt"), 0);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(property_get("korvane.long", nullptr, "dflt"), 0);
}

// ---------------------------------------------------------------- kernel files

class ProcSeam : public ::testing::Test {
protected:
    void TearDown() override { host::proc_asound_root(nullptr); }
    temp_dir fixtures;
};

TEST_F(ProcSeam, ServesProcAsoundFromTheFixtureThroughEveryEntryPoint) {
    fixtures.put("card1/stream0", "USB Audio at usb-0000:00:14.0-1\n");
    host::proc_asound_root(fixtures.path().c_str());
    const struct {
        const char* name;
        int (*open_path)(const char*);
    } entries[] = {
        {"open", [](const char* p) { return open(p, O_RDONLY); }},
        {"open64", [](const char* p) { return open64(p, O_RDONLY); }},
        {"__open_2", [](const char* p) { return __open_2(p, O_RDONLY); }},
        {"__open64_2", [](const char* p) { return __open64_2(p, O_RDONLY); }},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.name);
        const int fd = entry.open_path("/proc/asound/card1/stream0");
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(read_all(fd), "USB Audio at usb-0000:00:14.0-1\n");
        close(fd);
        errno = 0;
        EXPECT_EQ(entry.open_path("/proc/asound/card9/stream0"), -1);
        EXPECT_EQ(errno, ENOENT);
    }

    host::proc_asound_root(nullptr);
    const int real = open("/proc/asound/card1/stream0", O_RDONLY);
    if (real >= 0) {
        EXPECT_NE(read_all(real), "USB Audio at usb-0000:00:14.0-1\n");
        close(real);
    }
}

TEST_F(ProcSeam, PassesOtherPathsThroughWithTheirMode) {
    host::proc_asound_root(fixtures.path().c_str());
    const std::string created = fixtures.path() + "/made";
    const mode_t old_mask = umask(022);
    const int fd = open(created.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0664);
    umask(old_mask);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(write(fd, "x", 1), 1);
    close(fd);
    struct stat st {};
    ASSERT_EQ(stat(created.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    const int self = open("/proc/self/status", O_RDONLY);
    ASSERT_GE(self, 0);
    EXPECT_NE(read_all(self).find("Name:"), std::string::npos);
    close(self);
}

TEST_F(ProcSeam, RefusesAMappedPathBeyondPathMax) {
    // Short names and a real path that would fit, so only the mapped length is
    // at fault (the fixture folder adds more than the 12 bytes it replaces).
    std::string deep = "/proc/asound";
    while (deep.size() < PATH_MAX - 4) deep += "/d";
    host::proc_asound_root(fixtures.path().c_str());
    errno = 0;
    EXPECT_EQ(open(deep.c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

// ---------------------------------------------------------------- log and sleep

TEST(Log, CapturesLinesExactlyAndEchoesThemInLineForm) {
    host::log_reset();
    std::FILE* echo = std::tmpfile();
    ASSERT_NE(echo, nullptr);
    host::log_echo(echo);
    EXPECT_GT(__android_log_print(ANDROID_LOG_DEBUG, "usb_audio_hw", "start_output_stream"), 0);
    __android_log_print(ANDROID_LOG_ERROR, "usb_audio_hw", "card %d: %s\n", 1, "gone");
    __android_log_print(5, "t", "two\nlines");
    const std::string long_text(5000, 'z');
    host::log_echo(nullptr);
    __android_log_print(ANDROID_LOG_DEBUG, "t", "%s", long_text.c_str());

    const auto lines = host::log_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].priority, ANDROID_LOG_DEBUG);
    EXPECT_EQ(lines[0].tag, "usb_audio_hw");
    EXPECT_EQ(lines[0].text, "start_output_stream");
    EXPECT_EQ(lines[1].priority, ANDROID_LOG_ERROR);
    EXPECT_EQ(lines[1].text, "card 1: gone\n");
    EXPECT_EQ(lines[3].text, long_text) << "kept whole, not cut";

    std::rewind(echo);
    std::string echoed;
    for (int c = 0; (c = std::fgetc(echo)) != EOF;) echoed.push_back(char(c));
    std::fclose(echo);
    EXPECT_EQ(echoed,
              "D usb_audio_hw: start_output_stream\n"
              "E usb_audio_hw: card 1: gone\n"
              "W t: two\n"
              "W t: lines\n");
    host::log_reset();
    EXPECT_TRUE(host::log_lines().empty());
}

TEST(Sleep, RecordsWithoutSleepingUnlessToldTo) {
    host::sleep_reset();
    const auto start = clock_type::now();
    EXPECT_EQ(usleep(1500), 0);
    EXPECT_EQ(usleep(30000000), 0);
    EXPECT_LT(clock_type::now() - start, std::chrono::seconds(10)) << "slept for real";
    host::sleep_real(true);
    const auto real_start = clock_type::now();
    EXPECT_EQ(usleep(20000), 0);
    EXPECT_GE(clock_type::now() - real_start, std::chrono::milliseconds(20));
    EXPECT_EQ(host::sleeps(), (std::vector<unsigned long long>{1500, 30000000, 20000}));
    host::sleep_reset();
    EXPECT_TRUE(host::sleeps().empty());
}

}  // namespace
