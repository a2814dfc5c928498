// The input stream's open and close: the card number, the capture section, the
// converter, the fixed answers and every way the open fails.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "capture/in_stream.h"
#include "core/device.h"
#include "tests/support/module_fixture.h"

namespace korvane_test {
namespace {

// Compared as a whole string, so the wording must match the log exactly. It is expected even in
// the 96000 case, where no converter follows.
const char* const kNotSupported = "sampleRate do not support!! Using Need resampler!!";

// A playback section with other values comes first, so an open that took the first Channels or
// Rates line it met would get the wrong ones.
std::string capture_section(unsigned channels, const char* rates) {
    return "Playback:\n  Channels: 2\n  Rates: 44100\nCapture:\n  Channels: " + std::to_string(channels) +
           "\n  Rates: " + rates + "\n";
}

class in_stream_test : public module_test {
  protected:
    // Only the card number is set here. Each test writes its own card description before it opens
    // an input.
    void SetUp() override {
        module_test::SetUp();
        proc.usb_audio_info("1\n");
    }
    // The device record is shared by all streams of the module, so card and device seen here may
    // have been set by an input or an output.
    const usb_audio_device* record() const { return reinterpret_cast<usb_audio_device*>(dev); }
    static const usb_stream_in* stream(const audio_stream_in* in) {
        return reinterpret_cast<const usb_stream_in*>(in);
    }
};

// The rate asked for and the card's rate are separate, since the stream reports the first and runs
// the card at the second. The mask 0x10 means one channel, 0xC two. Errors lists the expected
// error lines in order.
struct open_case {
    const char* name;
    unsigned card_channels;
    const char* rates;
    uint32_t requested;
    uint32_t mask, card_rate;
    // In bytes, and tied to the card's rate rather than the requested one. The figures fit 1024
    // frames at 44100, scaled and rounded up to 16 frames: 48000 gives 1114, then 1120 frames, so
    // 2240 bytes in mono and 4480 in stereo.
    size_t buffer_size;
    bool converter;
    std::vector<std::string> errors;
};

TEST_F(in_stream_test, open_reports_the_stream_and_prepares_the_converter) {
    const open_case cases[] = {
        {"mono card, rate listed", 1, "8000, 16000, 48000", 16000, 0x10, 16000, 768, false, {}},
        {"mono card, rate not listed", 1, "8000, 16000, 48000", 44100, 0x10, 48000, 2240, true, {kNotSupported}},
        {"stereo 48000 card at 16000", 2, "48000", 16000, 0xC, 48000, 4480, true, {kNotSupported}},
        {"six channels count as two", 6, "44100", 44100, 0xC, 44100, 4096, false, {}},
        {"mono 44100", 1, "44100", 44100, 0x10, 44100, 2048, false, {}},
        {"mono 8000", 1, "8000", 8000, 0x10, 8000, 384, false, {}},
        {"above 48000 is never kept, but is the last", 2, "96000", 96000, 0xC, 96000, 8960, false, {kNotSupported}},
    };
    for (const open_case& c : cases) {
        SCOPED_TRACE(c.name);
        converter_spy::reset();
        proc.stream0(1, capture_section(c.card_channels, c.rates));
        clear_logs();
        // Format and channels start with values other than the expected answers, which shows that
        // the open writes both back. The rate has to come back as requested even when the card
        // runs at another.
        int format = 7;
        uint32_t channels = 0x3, rate = c.requested;
        audio_stream_in* in = nullptr;
        ASSERT_EQ(dev->open_input_stream(dev, 0x80000004u, &format, &channels, &rate, 0, &in), 0);
        EXPECT_EQ(format, 1);
        EXPECT_EQ(channels, c.mask);
        EXPECT_EQ(rate, c.requested);
        EXPECT_EQ(in->common.get_sample_rate(&in->common), c.requested);
        EXPECT_EQ(in->common.get_channels(&in->common), c.mask);
        EXPECT_EQ(in->common.get_format(&in->common), 1);
        EXPECT_EQ(in->common.get_buffer_size(&in->common), c.buffer_size);
        EXPECT_EQ(stream(in)->config.rate, c.card_rate);
        EXPECT_EQ(log_texts(ANDROID_LOG_ERROR), c.errors);
        const std::vector<converter_spy::args> calls = converter_spy::calls();
        // The converter depends on the two rates differing, not on the error line: at 96000 the
        // line is logged, but card and request agree and none is made.
        EXPECT_EQ(calls.size(), c.converter ? 1u : 0u);
        // EXPECT_EQ does not stop the test, so the size is checked again before calls[0] is
        // touched.
        if (c.converter && calls.size() == 1) {
            EXPECT_EQ(calls[0].in_rate, c.card_rate);
            EXPECT_EQ(calls[0].out_rate, c.requested);
            EXPECT_EQ(calls[0].channels, c.mask == 0x10 ? 1u : 2u);
            EXPECT_EQ(calls[0].quality, 4u);
            // The converter pulls its input through the stream's provider instead of being handed
            // frames.
            EXPECT_TRUE(calls[0].provider);
            EXPECT_EQ(log_texts(ANDROID_LOG_DEBUG).back(), "Create resampler for input stream");
        }
        // Converter and capture buffer come as a pair, because a direct read needs neither.
        EXPECT_EQ(stream(in)->resampler != nullptr, c.converter);
        EXPECT_EQ(stream(in)->buffer != nullptr, c.converter);
        EXPECT_EQ(stream(in)->standby, 1u);
        EXPECT_TRUE(host::pcm_calls().empty());  // no PCM until the first read
        close_input(in);
        EXPECT_EQ(converter_spy::live(), 0);  // released with the stream
    }
}

// The setters report success without changing anything: the rate is still 16000 after 8000 was
// set.
TEST_F(in_stream_test, fixed_answers) {
    proc.stream0(1, capture_section(1, "16000"));
    audio_stream_in* in = open_input(16000);
    audio_stream& common = in->common;
    EXPECT_EQ(common.set_sample_rate(&common, 8000), 0);
    EXPECT_EQ(common.get_sample_rate(&common), 16000u);
    EXPECT_EQ(common.set_format(&common, 3), 0);
    EXPECT_EQ(common.dump(&common, 1), 0);
    // These two entries are null pointers in the stream's table, so a caller has to check them
    // before calling.
    EXPECT_EQ(common.get_device, nullptr);
    EXPECT_EQ(common.set_device, nullptr);
    // Routing text given to an input is accepted but ignored, and the card stays 1.
    EXPECT_EQ(common.set_parameters(&common, "card=3;device=4"), 0);
    EXPECT_EQ(record()->card, 1);
    EXPECT_EQ(common.add_audio_effect(&common, nullptr), 0);
    EXPECT_EQ(common.remove_audio_effect(&common, nullptr), 0);
    EXPECT_EQ(in->set_gain(in, 0.3f), 0);
    EXPECT_EQ(in->get_input_frames_lost(in), 0u);
    // Each call returns a string of its own that the caller must free, even when it is empty. A
    // shared buffer would be freed twice below.
    char* first = common.get_parameters(&common, "");
    char* second = common.get_parameters(&common, "");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, "");
    free(first);
    free(second);
    clear_logs();
    close_input(in);
    // Closing runs through standby even though no read ever started the card.
    EXPECT_EQ(log_texts(), (std::vector<std::string>{"******adev_close_input_stream******",
                                                     "******in_standby******", "******do_input_standby******"}));
}

struct card_file_case {
    const char* text;
    int card;
};

// Leading spaces are skipped, reading stops at the first character that is not a digit, and text
// without a number gives card 0, which then opens like a real one.
TEST_F(in_stream_test, the_card_number_is_read_as_atoi_reads_its_first_16_bytes) {
    const card_file_case cases[] = {
        {"1\n", 1}, {"  2", 2}, {"12abc", 12}, {"", 0}, {"usb", 0}, {"-3", -3},
        {"               7", 7},   // 16 bytes: the digit is the last one read
        {"                7", 0},  // 17 bytes: the digit is past what is read
    };
    for (const card_file_case& c : cases) {
        SCOPED_TRACE(c.text);
        proc.usb_audio_info(c.text);
        // A negative card cannot have a description, so that case writes one for card 0, which
        // must not be picked up instead.
        proc.stream0(c.card < 0 ? 0 : c.card, capture_section(1, "16000"));
        audio_stream_out* out = open_output();  // selection -1, -1
        int status = 0;
        audio_stream_in* in = open_input(16000, &status);
        // The number is stored before the description is looked for, so it shows even when the
        // open then fails.
        EXPECT_EQ(record()->card, c.card);
        EXPECT_EQ(record()->device, 0);
        if (c.card >= 0) {
            EXPECT_EQ(status, 0);
            close_input(in);
        } else {
            EXPECT_EQ(status, -22);  // no description for a negative card
        }
        close_output(out);
    }
}

// The result is not the same for every failure: an unreadable card-number file gives -1, the
// others -22.
struct failure_case {
    const char* name;
    int result;
    std::vector<std::string> errors;
};

TEST_F(in_stream_test, every_failed_open_says_why_and_hands_out_nothing) {
    proc.stream0(1, capture_section(1, "16000"));
    const std::string info = proc.dir() + "/usb_audio_info";
    const failure_case cases[] = {
        {"no card-number file", -22,
         {"ERROR: failed to open config file /proc/asound/usb_audio_info error: 2\n",
          "ERROR: Could not get usb card number"}},
        // A directory opens and examines, but does not read.
        {"card-number file unreadable", -1, {"ERROR: Could not get usb card number"}},
        {"no capture section", -22,
         {"ERROR:Capture section not found in usb config file",
          "ERROR: Could not get capture capabilities from usb device"}},
        {"converter refuses the rate", -22, {kNotSupported}},
        {"a rate of 0", -22, {"ERROR: adev_open_input_stream: a sample rate of 0 Hz cannot be recorded"}},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        // As a std::string, the name is compared by its text, where two char pointers would be
        // compared by address.
        const std::string name = c.name;
        uint32_t rate = 16000;
        if (name == "no card-number file") std::remove(info.c_str());
        if (name == "card-number file unreadable") {
            // The file has to go first, since mkdir fails on a path that exists.
            std::remove(info.c_str());
            mkdir(info.c_str(), 0755);
        }
        if (name == "no capture section") proc.stream0(1, "Playback:\n  Channels: 2\n  Rates: 44100\n");
        // The request is a quarter of the card's 16000, and the converter turns it down. The debug
        // line checked further down shows that the open got as far as creating it.
        if (name == "converter refuses the rate") rate = 4000;
        if (name == "a rate of 0") rate = 0;
        converter_spy::reset();
        clear_logs();
        int format = 5;
        uint32_t channels = 9, asked = rate;
        // A pointer that is not null proves that a failed open clears the result. Format, channels
        // and rate must instead keep what the caller passed.
        audio_stream_in* in = reinterpret_cast<audio_stream_in*>(0x1);
        EXPECT_EQ(dev->open_input_stream(dev, 0, &format, &channels, &asked, 0, &in), c.result);
        EXPECT_EQ(in, nullptr);
        EXPECT_EQ(format, 5);
        EXPECT_EQ(channels, 9u);
        EXPECT_EQ(asked, rate);
        EXPECT_EQ(log_texts(ANDROID_LOG_ERROR), c.errors);
        // Failures after the converter step must not leave one behind.
        EXPECT_EQ(converter_spy::live(), 0);
        if (name == "card-number file unreadable") {
            EXPECT_EQ(record()->card, 0);
            // The directory has to be removed before the card-number file is written again at the
            // same path.
            rmdir(info.c_str());
        }
        if (name == "converter refuses the rate") {
            EXPECT_EQ(log_texts(ANDROID_LOG_DEBUG).back(), "Create resampler for input stream");
        }
        // Each case starts from a working card, so that only its own change can make the open
        // fail.
        proc.usb_audio_info("1\n");
        proc.stream0(1, capture_section(1, "16000"));
    }
}

// Input and output share one selection, and the latest open or routing wins: card 4, device 2 from
// the route becomes 1, 0 with the input open, then -1 with the next output.
TEST_F(in_stream_test, an_input_open_selects_the_card_for_playback_too) {
    proc.stream0(1, capture_section(1, "16000"));
    audio_stream_out* out = open_output();
    route(out, 4, 2);
    audio_stream_in* in = open_input(16000);
    EXPECT_EQ(record()->card, 1);
    EXPECT_EQ(record()->device, 0);
    // And an output open after it takes the selection away again.
    audio_stream_out* later = open_output();
    EXPECT_EQ(record()->card, -1);
    close_output(later);
    close_output(out);
    close_input(in);
}

TEST_F(in_stream_test, opens_and_closes_leave_no_converter_behind) {
    proc.stream0(1, capture_section(2, "48000"));
    // A 48000 card opened at 16000 needs a converter each time, so 20 rounds create 20, and one
    // missed release would show in the live count.
    for (int i = 0; i < 20; ++i) close_input(open_input(16000));
    EXPECT_EQ(converter_spy::created(), 20);
    EXPECT_EQ(converter_spy::live(), 0);
}

}  // namespace
}  // namespace korvane_test
