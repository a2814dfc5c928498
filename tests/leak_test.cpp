// Memory over many cycles: starts and standbys, opens and closes, with every
// block the module allocates accounted for; and none at all on running streams.
#include <cstdio>
#include <cstdlib>

#include "tests/support/alloc_counter.h"
#include "tests/support/module_fixture.h"

// LeakSanitizer's on-demand check, in the sanitized builds: non-zero when it
// finds memory no one can reach any more.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace korvane_test {
namespace {

// Each converting start or open designs a converter, the bulk of a cycle's time:
// builds under an emulator may ask for fewer through KORVANE_LEAK_CYCLES and
// KORVANE_LEAK_OPENS.
int asked_or(const char* name, int fallback) {
    const char* asked = std::getenv(name);
    return asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : fallback;
}

class leak_test : public module_test {
  protected:
    void SetUp() override {
        module_test::SetUp();
        proc.usb_audio_info("1\n");
        proc.stream0(1, "Playback:\n  Channels: 2\n  Rates: 48000\nCapture:\n  Channels: 1\n  Rates: 48000\n");
        proc.stream0(2, "Playback:\n  Channels: 2\n  Rates: 44100\nCapture:\n  Channels: 1\n  Rates: 44100\n");
        // Cards in their own layouts, whose frames the module lays out and narrows.
        proc.stream0(3, "Playback:\n  Format: S32_LE\n  Channels: 6\n  Rates: 48000\n"
                        "Capture:\n  Format: S32_LE\n  Channels: 4\n  Rates: 48000\n");
        proc.stream0(4, "Playback:\n  Format: S24_3LE\n  Channels: 8\n  Rates: 44100\n"
                        "Capture:\n  Format: S24_3LE\n  Channels: 8\n  Rates: 44100\n");
        module_allocations::start();
    }
    void TearDown() override {
        module_test::TearDown();
        if (__lsan_do_recoverable_leak_check != nullptr) {
            EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
        }
    }
    // The stand-ins keep every call and sample; forgotten now and then, while
    // every stream is in standby, so long runs stay small.
    static void forget_history() {
        host::pcm_reset();
        host::log_reset();
        host::sleep_reset();
    }
    static void expect_nothing_left(const char* what) {
        std::printf("leak check: %s: %ld blocks, %lld bytes of the module left, %d converters\n", what,
                    module_allocations::live_blocks(), module_allocations::live_bytes(), converter_spy::live());
        EXPECT_EQ(module_allocations::live_blocks(), 0);
        EXPECT_EQ(module_allocations::live_bytes(), 0);
        EXPECT_EQ(converter_spy::live(), 0);
    }
};

TEST_F(leak_test, ten_thousand_converting_starts_and_standbys_in_each_direction) {
    const int kCycles = asked_or("KORVANE_LEAK_CYCLES", 10000);
    audio_stream_out* out = open_output();
    route(out, 1, 0);
    audio_stream_in* in = open_input(16000);
    std::vector<int16_t> data(3776 / 2, 0);
    long live_after_first = -1;
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_EQ(out->write(out, data.data(), 3776), 3776);
        ASSERT_EQ(in->read(in, data.data(), 640), 640);
        out->common.standby(&out->common);
        in->common.standby(&in->common);
        if (i == 0) live_after_first = module_allocations::live_blocks();
        if (i % 1000 == 999) forget_history();
    }
    // Nothing piles up, and a start at the same rate reuses the converter.
    EXPECT_EQ(module_allocations::live_blocks(), live_after_first);
    EXPECT_EQ(converter_spy::created(), 2);
    close_output(out);
    close_input(in);
    const std::string what = std::to_string(kCycles) + " start/standby cycles per direction";
    expect_nothing_left(what.c_str());
}

TEST_F(leak_test, a_thousand_opens_and_closes_of_each_stream) {
    const int kOpens = asked_or("KORVANE_LEAK_OPENS", 1000);
    std::vector<int16_t> data(3776 / 2, 0);
    for (int i = 0; i < kOpens; ++i) {
        audio_stream_out* out = open_output();
        route(out, i % 2 == 0 ? 1 : 2, 0);
        ASSERT_EQ(out->write(out, data.data(), 3776), 3776);
        char* text = out->common.get_parameters(&out->common, "");
        free(text);
        close_output(out);
        audio_stream_in* in = open_input(i % 2 == 0 ? 16000 : 48000);  // converting, then not
        ASSERT_NE(in, nullptr);
        ASSERT_EQ(in->read(in, data.data(), 640), 640);
        close_input(in);
        if (i % 100 == 99) forget_history();
    }
    const std::string what = std::to_string(kOpens) + " opens and closes per stream";
    expect_nothing_left(what.c_str());
}

TEST_F(leak_test, running_streams_allocate_nothing_converting_or_not_in_any_layout) {
    struct steady_case {
        int card;
        uint32_t capture_rate;
        size_t read_bytes;
        const char* name;
    };
    const steady_case cases[] = {
        {1, 16000, 640, "converting"},
        {2, 44100, 1764, "not converting"},
        {3, 16000, 1280, "converting, S32_LE 6 channels out and 4 in"},
        {4, 44100, 3528, "not converting, S24_3LE 8 channels"},
    };
    for (const steady_case& c : cases) {
        SCOPED_TRACE(c.name);
        proc.usb_audio_info(std::to_string(c.card) + "\n");
        audio_stream_in* in = open_input(c.capture_rate);
        audio_stream_out* out = open_output();
        route(out, c.card, 0);
        const size_t write_bytes = out->common.get_buffer_size(&out->common);
        std::vector<int16_t> data(8192, 0);
        out->write(out, data.data(), write_bytes);
        in->read(in, data.data(), c.read_bytes);
        module_allocations::start();
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(out->write(out, data.data(), write_bytes), static_cast<ssize_t>(write_bytes));
            ASSERT_EQ(in->read(in, data.data(), c.read_bytes), static_cast<ssize_t>(c.read_bytes));
        }
        std::printf("steady state, %s: %ld allocations in 1000 writes and 1000 reads\n", c.name,
                    module_allocations::count());
        EXPECT_EQ(module_allocations::count(), 0);
        EXPECT_TRUE(host::sleeps().empty());  // both really ran
        // The counter does see the module's allocations: a start after standby makes some.
        if (c.card == 1) {
            in->common.standby(&in->common);
            out->common.standby(&out->common);
            out->write(out, data.data(), write_bytes);
            EXPECT_GT(module_allocations::count(), 0);
        }
        close_output(out);
        close_input(in);
        forget_history();
    }
}

}  // namespace
}  // namespace korvane_test
