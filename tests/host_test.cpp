// The contracts the module relies on in the host's other stand-ins: key-value
// texts, properties, the kernel-files and sleep seams, and the log.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/log_control.h"
#include "host/parms_control.h"
#include "host/proc_control.h"
#include "host/property_control.h"
#include "host/sleep_control.h"
#include "platform/utils.h"
#include "tests/support/temp_dir.h"

// Declared by <fcntl.h> only when fortified; the seam must catch them either way.
extern "C" int __open_2(const char* path, int flags);
extern "C" int __open64_2(const char* path, int flags);

namespace {

using clock_type = std::chrono::steady_clock;
using korvane_test::temp_dir;

std::string read_all(int fd) {
    std::string text;
    char chunk[256];
    ssize_t n = 0;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, size_t(n));
    return text;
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
    host::parms_reset();
    for (const parms_case& c : cases) {
        SCOPED_TRACE(std::string(c.text != nullptr ? c.text : "(null)") + " / " + c.key);
        str_parms* parms = str_parms_create_str(c.text);
        ASSERT_NE(parms, nullptr);
        char out[64] = "untouched";
        EXPECT_EQ(str_parms_get_str(parms, c.key, out, c.len), c.result);
        EXPECT_STREQ(out, c.out);
        str_parms_destroy(parms);
    }
    EXPECT_EQ(host::parms_null_texts(), 1);  // the platform's would have read through it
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
