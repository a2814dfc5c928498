// The output stream's open and close, its fixed answers, its size and latency,
// and the routing keys.
#include <cstdlib>

#include "playback/out_stream.h"
#include "tests/support/module_fixture.h"

namespace korvane_test {
namespace {

class out_stream_test : public module_test {
  protected:
    // The cast holds only while dev points at the very start of a usb_audio_device. It gives the
    // tests the selection and the mask, which they read straight from the record.
    const usb_audio_device* record() const { return reinterpret_cast<usb_audio_device*>(dev); }
    // Starts the stream on card 1 with a one-rate description.
    void start_at(audio_stream_out* out, const char* rates) {
        // The description has to be in place before the write, since the write opens the card and
        // takes its rate from here.
        proc.stream0(1, std::string("Playback:\n  Channels: 2\n  Rates: ") + rates + "\n");
        route(out, 1, 0);
        write_silence(out, 4096);
    }
};

// Format, channels and rate go in as requests and come back overwritten. The values asked for
// differ from the answers on purpose, a rate of 0 among them, so an argument left untouched would
// show. The 3 is a mask of two channel bits, not a count.
TEST_F(out_stream_test, open_answers_every_request_with_its_own_format) {
    for (uint32_t asked_rate : {8000u, 48000u, 0u}) {
        int format = 5;
        uint32_t channels = 0xff, rate = asked_rate;
        audio_stream_out* out = nullptr;
        ASSERT_EQ(dev->open_output_stream(dev, 0x4000, &format, &channels, &rate, &out), 0);
        EXPECT_EQ(format, 1);
        EXPECT_EQ(channels, 3u);
        EXPECT_EQ(rate, 44100u);
        close_output(out);
    }
    // Opening and closing alone never reach the PCM layer.
    EXPECT_TRUE(host::pcm_calls().empty());
}

TEST_F(out_stream_test, open_clears_the_selection_and_keeps_the_devices_mask) {
    audio_stream_out* first = open_output();
    // The selection belongs to the device, not to a stream: set through the first stream, it is
    // wiped by opening the second. Without this route, the -1 values below could simply be left
    // from the start.
    route(first, 2, 3);
    audio_stream_out* second = open_output(0x2);
    EXPECT_EQ(record()->card, -1);
    EXPECT_EQ(record()->device, -1);
    EXPECT_EQ(record()->out_devices, 0x2u);
    close_output(first);
    close_output(second);
    // Closing leaves the selection as it was.
    EXPECT_EQ(record()->card, -1);
    EXPECT_EQ(record()->out_devices, 0x2u);
}

TEST_F(out_stream_test, fixed_answers) {
    audio_stream_out* out = open_output();
    audio_stream& common = out->common;
    EXPECT_EQ(common.get_sample_rate(&common), 44100u);
    // The setter reports success yet changes nothing, as the next line shows.
    EXPECT_EQ(common.set_sample_rate(&common, 8000), 0);
    EXPECT_EQ(common.get_sample_rate(&common), 44100u);
    EXPECT_EQ(common.get_channels(&common), 3u);
    EXPECT_EQ(common.get_format(&common), 1);
    EXPECT_EQ(common.set_format(&common, 3), 0);
    EXPECT_EQ(common.dump(&common, 1), 0);
    // These two entries are null pointers, so a caller must test them before calling.
    EXPECT_EQ(common.get_device, nullptr);
    EXPECT_EQ(common.set_device, nullptr);
    EXPECT_EQ(common.add_audio_effect(&common, nullptr), 0);
    EXPECT_EQ(common.remove_audio_effect(&common, nullptr), 0);
    EXPECT_EQ(out->set_volume(out, 0.1f, 0.9f), 0);
    uint32_t frames = 77;
    // -22 is -EINVAL on Linux; the 77 shows that a refused call leaves the caller's variable
    // alone.
    EXPECT_EQ(out->get_render_position(out, &frames), -22);
    EXPECT_EQ(frames, 77u);

    // The caller frees each answer, so two calls must give two separate heap blocks, even for an
    // empty text.
    char* first = common.get_parameters(&common, "card");
    char* second = common.get_parameters(&common, "card");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, "");
    free(first);
    free(second);
    close_output(out);
}

struct size_case {
    const char* rates;
    uint32_t card_rate;
    size_t buffer_size;
    uint32_t latency_ms;
};

// The sizes equal 1024 card frames counted at 44100 Hz, rounded up to 16 frames, at 4 bytes each:
// for 48000, 940.8 becomes 944, or 3776 bytes. The latencies equal 4096 frames at the card's rate,
// cut to whole milliseconds: 85.3 gives 85.
TEST_F(out_stream_test, buffer_size_and_latency_follow_the_card_rate) {
    const size_case cases[] = {
        {"44100", 44100, 4096, 92},
        {"48000", 48000, 3776, 85},
        {"8000", 8000, 22592, 512},
        {"96000", 96000, 1920, 42},
    };
    for (const size_case& c : cases) {
        audio_stream_out* out = open_output();
        // Until a start settles the card's rate, the answers are those of a 44100 Hz card.
        EXPECT_EQ(out->common.get_buffer_size(&out->common), 4096u);
        EXPECT_EQ(out->get_latency(out), 92u);
        start_at(out, c.rates);
        // Opens pile up over the cases, so the last one is this case's.
        ASSERT_EQ(host::pcm_calls(host::pcm_op::open).back().config.rate, c.card_rate);
        EXPECT_EQ(out->common.get_buffer_size(&out->common), c.buffer_size) << c.rates;
        EXPECT_EQ(out->get_latency(out), c.latency_ms) << c.rates;
        EXPECT_EQ(out->common.get_sample_rate(&out->common), 44100u);
        close_output(out);
    }
}

struct routing_case {
    const char* kv;
    int card, device;  // after the call, from card 7 and device 9
};

TEST_F(out_stream_test, routing_keys_set_the_device_selection) {
    // Numbers are read up to the first character that doesn't fit: "12abc" gives 12, "usb" gives
    // 0, and a leading space is skipped. Negative values are stored as they are, and one too large
    // stops at the top of int. A key not named keeps its 7 or 9.
    const routing_case cases[] = {
        {"card=1;device=0", 1, 0},
        {"device=4;card=2", 2, 4},
        {"card=1", 1, 9},
        {"device=3", 7, 3},
        {"card=usb;device=x1", 0, 0},
        {"card=-3;device=-1", -3, -1},
        {"card= 5", 5, 9},
        {"card=12abc", 12, 9},
        {"volume=3;routing=2", 7, 9},
        {"", 7, 9},
        // Values are cut to 31 characters before they are read.
        {"card=0000000000000000000000000000000000000001", 0, 9},
        {"card=99999999999999999999", 2147483647, 9},
    };
    audio_stream_out* out = open_output();
    for (const routing_case& c : cases) {
        // The selection outlives each case, so it is set anew; the log is cleared only afterwards,
        // leaving just the tested call's line to compare.
        route(out, 7, 9);
        clear_logs();
        EXPECT_EQ(out->common.set_parameters(&out->common, c.kv), 0) << c.kv;
        EXPECT_EQ(record()->card, c.card) << c.kv;
        EXPECT_EQ(record()->device, c.device) << c.kv;
        EXPECT_EQ(log_texts(), std::vector<std::string>{std::string("******out_set_parameters*****") +
                                                        c.kv + "*"});
    }
    close_output(out);
}

// The platform's key-value utility reads through the text it is handed.
TEST_F(out_stream_test, a_null_parameter_text_is_logged_as_empty_and_never_parsed) {
    audio_stream_out* out = open_output();
    route(out, 7, 9);
    clear_logs();
    EXPECT_EQ(out->common.set_parameters(&out->common, nullptr), 0);
    // Counts null texts that reached the key-value utility.
    EXPECT_EQ(host::parms_null_texts(), 0);
    EXPECT_EQ(record()->card, 7);
    EXPECT_EQ(record()->device, 9);
    EXPECT_EQ(log_texts(), std::vector<std::string>{"******out_set_parameters******"});
    close_output(out);
}

// Card 1 has a usable description, so only the device of -1 can hold back the open. The write
// still reports all 4096 bytes taken, so the caller sees no error.
TEST_F(out_stream_test, a_negative_selection_keeps_playback_from_starting) {
    proc.stream0(1, "Playback:\n  Channels: 2\n  Rates: 44100\n");
    audio_stream_out* out = open_output();
    EXPECT_EQ(out->common.set_parameters(&out->common, "card=1;device=-1"), 0);
    EXPECT_EQ(write_silence(out, 4096), 4096);
    EXPECT_TRUE(host::pcm_calls(host::pcm_op::open).empty());
    close_output(out);
}

// Close goes through standby even when nothing was started, hence the second log line, but it must
// not close a PCM that was never opened.
TEST_F(out_stream_test, closing_a_stream_in_standby_closes_no_pcm) {
    audio_stream_out* out = open_output();
    clear_logs();
    close_output(out);
    EXPECT_TRUE(host::pcm_calls().empty());
    EXPECT_EQ(log_texts(), (std::vector<std::string>{"******adev_close_output_stream******",
                                                     "******out_standby******"}));
}

}  // namespace
}  // namespace korvane_test
