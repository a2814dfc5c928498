// Many threads on one device: writes, reads, standby, routing changes, and
// streams opened and closed, against the simulated card at converting and
// non-converting rates. Then the waits the locks imply, one at a time.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "core/device.h"
#include "tests/support/lock_order.h"
#include "tests/support/module_fixture.h"

namespace korvane_test {
namespace {

using host::pcm_op;
using clock_type = std::chrono::steady_clock;

constexpr size_t kWriteBytes = 3776;     // one chunk at 48000
constexpr size_t kConvReadBytes = 640;   // 20 ms of mono at 16000
constexpr size_t kDirectReadBytes = 1920;  // 20 ms of mono at 48000

class stress_test : public module_test {
  protected:
    void SetUp() override {
        module_test::SetUp();
        proc.usb_audio_info("1\n");
        proc.stream0(1, "Playback:\n  Channels: 2\n  Rates: 48000\n"
                        "Capture:\n  Channels: 1\n  Rates: 48000\n");
        proc.stream0(2, "Playback:\n  Channels: 2\n  Rates: 44100\n");
        lock_order::start(dev, sizeof(usb_audio_device));
    }
    void TearDown() override {
        lock_order::stop();
        module_test::TearDown();
    }
    static void expect_lock_order() {
        EXPECT_EQ(lock_order::violations(), std::vector<std::string>{});
        EXPECT_GT(lock_order::nested(), 0) << "the checker saw no device-then-stream nesting";
    }
};

// Runs each body in its own thread until it has run max_rounds times or the time
// is up, and gives each one's round count. A thread that never finishes is a
// deadlock: the test then aborts with the picture rather than hang.
std::vector<long> run_threads(const std::vector<std::function<void()>>& bodies, long max_rounds,
                              std::chrono::milliseconds duration) {
    const auto until = clock_type::now() + duration;
    std::atomic<int> done{0};
    std::vector<long> rounds(bodies.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < bodies.size(); ++i) {
        threads.emplace_back([&, i] {
            while (rounds[i] < max_rounds && clock_type::now() < until) {
                bodies[i]();
                ++rounds[i];
                // The service's threads do other work between calls; without a
                // pause the writer, which holds the device lock for its whole
                // write, would take it back at once and starve the rest.
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            ++done;
        });
    }
    const auto deadline = until + std::chrono::seconds(120);
    while (done.load() < static_cast<int>(bodies.size())) {
        if (clock_type::now() > deadline) {
            std::fprintf(stderr, "stress: %d of %zu threads still running 120 s after the end: deadlock\n",
                         static_cast<int>(bodies.size()) - done.load(), bodies.size());
            for (const std::string& v : lock_order::violations()) std::fprintf(stderr, "stress: %s\n", v.c_str());
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (std::thread& t : threads) t.join();
    return rounds;
}

TEST_F(stress_test, seven_threads_on_one_device_keep_every_byte_count_and_the_lock_order) {
    audio_stream_out* out = open_output();
    route(out, 1, 0);
    audio_stream_in* in_conv = open_input(16000);     // card at 48000: converted
    audio_stream_in* in_direct = open_input(48000);   // straight from the card
    ASSERT_NE(in_conv, nullptr);
    ASSERT_NE(in_direct, nullptr);
    std::atomic<long> wrong{0};
    auto expect_bytes = [&wrong](ssize_t got, size_t want) {
        if (got != static_cast<ssize_t>(want)) ++wrong;
    };
    std::vector<int16_t> silence(kWriteBytes / 2, 0);

    const std::vector<std::function<void()>> bodies = {
        [&] { expect_bytes(out->write(out, silence.data(), kWriteBytes), kWriteBytes); },
        [&] {
            std::vector<int16_t> data(kConvReadBytes / 2);
            expect_bytes(in_conv->read(in_conv, data.data(), kConvReadBytes), kConvReadBytes);
        },
        [&] {
            std::vector<int16_t> data(kDirectReadBytes / 2);
            expect_bytes(in_direct->read(in_direct, data.data(), kDirectReadBytes), kDirectReadBytes);
        },
        [&] {
            static thread_local unsigned turn = 0;
            switch (turn++ % 3) {
            case 0: out->common.standby(&out->common); break;
            case 1: in_conv->common.standby(&in_conv->common); break;
            default: in_direct->common.standby(&in_direct->common); break;
            }
        },
        [&] {
            static thread_local unsigned turn = 0;
            out->common.set_parameters(&out->common, turn++ % 2 == 0 ? "card=2;device=0" : "card=1;device=0");
        },
        [&] {  // another output stream: its open unroutes the device until the next change
            int format = 0;
            uint32_t channels = 0, rate = 0;
            audio_stream_out* other = nullptr;
            if (dev->open_output_stream(dev, AUDIO_DEVICE_OUT_USB_DEVICE, &format, &channels, &rate,
                                        &other) != 0) {
                ++wrong;
                return;
            }
            route(other, 2, 0);
            expect_bytes(other->write(other, silence.data(), kWriteBytes), kWriteBytes);
            dev->close_output_stream(dev, other);
        },
        [&] {  // another input stream: its open selects the card of usb_audio_info
            int format = 0;
            uint32_t channels = 0, rate = 16000;
            audio_stream_in* other = nullptr;
            if (dev->open_input_stream(dev, 0, &format, &channels, &rate, 0, &other) != 0) {
                ++wrong;
                return;
            }
            std::vector<int16_t> data(kConvReadBytes / 2);
            expect_bytes(other->read(other, data.data(), kConvReadBytes), kConvReadBytes);
            dev->close_input_stream(dev, other);
        },
    };
    const auto began = clock_type::now();
    const std::vector<long> rounds = run_threads(bodies, 5000, std::chrono::milliseconds(2500));
    const double seconds = std::chrono::duration<double>(clock_type::now() - began).count();
    long total = 0;
    for (long r : rounds) total += r;

    close_output(out);
    close_input(in_conv);
    close_input(in_direct);
    lock_order::stop();
    std::printf("stress: %zu threads, %ld calls in %.2f s (writer %ld, readers %ld and %ld, "
                "standby %ld, routing %ld, output open/close %ld, input open/close %ld); "
                "%ld module locks checked\n",
                bodies.size(), total, seconds, rounds[0], rounds[1], rounds[2], rounds[3], rounds[4],
                rounds[5], rounds[6], lock_order::locks());
    RecordProperty("calls", static_cast<int>(total));
    EXPECT_EQ(wrong.load(), 0);
    for (long r : rounds) EXPECT_GT(r, 0);
    expect_lock_order();
    // Every handle opened, ready or not, was closed again.
    EXPECT_EQ(host::pcm_calls(pcm_op::open).size(), host::pcm_calls(pcm_op::close).size());
    // Both kinds of start happened: converted at 48000 and straight at 44100.
    bool at_48000 = false, at_44100 = false;
    for (const host::pcm_call& c : host::pcm_calls(pcm_op::open)) {
        if (c.flags != 0) continue;
        at_48000 = at_48000 || c.config.rate == 48000;
        at_44100 = at_44100 || c.config.rate == 44100;
    }
    EXPECT_TRUE(at_48000 && at_44100);
}

// Waits for flag with a bound: the module under test may deadlock.
bool wait_for(const std::function<bool()>& flag, std::chrono::milliseconds bound) {
    const auto until = clock_type::now() + bound;
    while (!flag()) {
        if (clock_type::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class lock_wait_test : public stress_test {
  protected:
    void TearDown() override {
        host::pcm_hold(pcm_op::write, false);
        host::pcm_hold(pcm_op::read, false);
        stress_test::TearDown();
    }
};

TEST_F(lock_wait_test, a_blocked_playback_write_holds_off_routing_and_a_capture_start) {
    audio_stream_out* out = open_output();
    route(out, 2, 0);
    audio_stream_in* in = open_input(48000);
    std::vector<int16_t> data(kWriteBytes / 2, 0);
    ASSERT_EQ(out->write(out, data.data(), kWriteBytes), static_cast<ssize_t>(kWriteBytes));

    host::pcm_hold(pcm_op::write, true);
    auto writing = std::async(std::launch::async, [&] { return out->write(out, data.data(), kWriteBytes); });
    ASSERT_TRUE(wait_for([] { return host::pcm_held(pcm_op::write) == 1; }, std::chrono::seconds(10)));
    auto routing = std::async(std::launch::async,
                              [&] { return out->common.set_parameters(&out->common, "card=1;device=0"); });
    auto capturing = std::async(std::launch::async, [&] {
        std::vector<int16_t> got(kDirectReadBytes / 2);
        return in->read(in, got.data(), kDirectReadBytes);
    });
    // Neither can finish while the write holds the device lock.
    EXPECT_EQ(routing.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(capturing.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_TRUE(host::pcm_calls(pcm_op::read).empty());

    host::pcm_hold(pcm_op::write, false);
    EXPECT_EQ(writing.get(), static_cast<ssize_t>(kWriteBytes));
    EXPECT_EQ(routing.get(), 0);
    EXPECT_EQ(capturing.get(), static_cast<ssize_t>(kDirectReadBytes));
    // The capture started after the write, on whichever card the device held then.
    const std::vector<host::pcm_call> calls = host::pcm_calls();
    size_t last_write = 0, capture_open = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].op == pcm_op::write) last_write = i;
        if (calls[i].op == pcm_op::open && calls[i].flags != 0) capture_open = i;
    }
    EXPECT_GT(capture_open, last_write);
    close_output(out);
    close_input(in);
    expect_lock_order();
}

TEST_F(lock_wait_test, a_capture_read_in_progress_does_not_hold_off_playback) {
    audio_stream_out* out = open_output();
    audio_stream_in* in = open_input(48000);  // selects card 1, device 0
    std::vector<int16_t> got(kDirectReadBytes / 2);
    ASSERT_EQ(in->read(in, got.data(), kDirectReadBytes), static_cast<ssize_t>(kDirectReadBytes));

    host::pcm_hold(pcm_op::read, true);
    auto capturing = std::async(std::launch::async, [&] { return in->read(in, got.data(), kDirectReadBytes); });
    ASSERT_TRUE(wait_for([] { return host::pcm_held(pcm_op::read) == 1; }, std::chrono::seconds(10)));
    auto playing = std::async(std::launch::async, [&] {
        std::vector<int16_t> data(kWriteBytes / 2, 0);
        const int routed = out->common.set_parameters(&out->common, "card=2;device=0");
        return routed == 0 ? out->write(out, data.data(), kWriteBytes) : -1;
    });
    const bool played = playing.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(played) << "playback waited for a capture read";
    EXPECT_EQ(host::pcm_held(pcm_op::read), 1u);

    host::pcm_hold(pcm_op::read, false);
    EXPECT_EQ(capturing.get(), static_cast<ssize_t>(kDirectReadBytes));
    EXPECT_EQ(playing.get(), static_cast<ssize_t>(kWriteBytes));
    EXPECT_EQ(host::pcm_calls(pcm_op::write).size(), 1u);
    close_output(out);
    close_input(in);
    expect_lock_order();
}

}  // namespace
}  // namespace korvane_test
