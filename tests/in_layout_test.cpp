// The read path from cards of their own layout: every format narrowed to 16 bits,
// rounded half up and saturated, channels 1 and 2 taken as the stereo pair, a
// mono card's channel, and the converter fed from the narrowed frames.
#include <cmath>

#include "tests/support/card_formats.h"
#include "tests/support/module_fixture.h"

namespace korvane_test {
namespace {

std::string card(const std::string& format, unsigned channels, const char* rates) {
    return "Capture:\n  Format: " + format + "\n  Channels: " + std::to_string(channels) +
           "\n  Rates: " + rates + "\n";
}

const char* const kFormats[] = {"S16_LE", "S24_3LE", "S24_LE", "S32_LE", "S16_BE", "S24_3BE", "S24_BE", "S32_BE"};

// A card sample, left-justified in 32 bits (the card keeps as many of its top
// bits as it holds), and what the stream reads of it from a 16-bit card and from
// a wider one.
struct rounding_row {
    uint32_t card;
    int16_t from_16_bits, from_wider;
};

const rounding_row kRounding[] = {
    {0x7FFF0000, 32767, 32767},   // full scale
    {0xFFFF0000, -1, -1},
    {0x00000000, 0, 0},
    {0x80000000, -32768, -32768},  // the minimum
    {0x00008000, 0, 1},            // half a step up rounds up
    {0x00007F00, 0, 0},            // less than half does not
    {0xFFFF8000, -1, 0},           // half a step below zero rounds up too
    {0xFFFF7F00, -1, -1},
    {0x7FFF8000, 32767, 32767},    // would round past full scale: saturated
    {0x7FFFFF00, 32767, 32767},
    {0x80007F00, -32768, -32768},
};

class in_layout_test : public module_test {
  protected:
    void SetUp() override {
        module_test::SetUp();
        proc.usb_audio_info("1\n");
    }
    static std::vector<int16_t> read(audio_stream_in* in, size_t samples) {
        std::vector<int16_t> data(samples, 0x5555);
        EXPECT_EQ(in->read(in, data.data(), samples * 2), ssize_t(samples * 2));
        return data;
    }
};

// Three channels: the first two carry the table's samples (the second one row
// ahead, so a swap shows), the third something that must never reach the stream.
TEST_F(in_layout_test, narrows_every_format_rounding_half_up_and_saturating) {
    constexpr size_t n = std::size(kRounding);
    for (const char* format : kFormats) {
        SCOPED_TRACE(format);
        host::pcm_reset();
        const bool wide = std::string(format).find("16") == std::string::npos;
        host::pcm_capture_wide([](uint64_t frame, unsigned channel) -> int32_t {
            if (channel > 1) return int32_t(0x12345678);
            return int32_t(kRounding[(frame + channel) % n].card);
        });
        proc.stream0(1, card(format, 3, "48000"));
        audio_stream_in* in = open_input(48000);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->common.get_channels(&in->common), AUDIO_CHANNEL_IN_STEREO);
        const std::vector<int16_t> got = read(in, 2 * n);
        for (size_t f = 0; f < n; ++f) {
            for (unsigned channel = 0; channel < 2; ++channel) {
                const rounding_row& row = kRounding[(f + channel) % n];
                EXPECT_EQ(got[2 * f + channel], wide ? row.from_wider : row.from_16_bits)
                    << "frame " << f << ", channel " << channel;
            }
        }
        close_input(in);
    }
}

TEST_F(in_layout_test, a_mono_card_gives_a_mono_stream_of_its_channel) {
    host::pcm_capture_wide([](uint64_t frame, unsigned) -> int32_t { return int32_t(uint32_t(frame + 1) << 16 | 0x8000); });
    proc.stream0(1, card("S24_3LE", 1, "48000"));
    audio_stream_in* in = open_input(48000);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->common.get_channels(&in->common), AUDIO_CHANNEL_IN_MONO);
    EXPECT_EQ(read(in, 4), (std::vector<int16_t>{2, 3, 4, 5}));  // each half a step up, rounded up
    close_input(in);
}

// Through the converter, from a four-channel 32-bit card: the pair comes from
// channels 1 and 2 at their levels, and the other two never leak in.
TEST_F(in_layout_test, the_converter_takes_the_narrowed_pair) {
    host::pcm_capture_wide([](uint64_t frame, unsigned channel) -> int32_t {
        const double tone = std::sin(2 * M_PI * 1000.0 * double(frame) / 48000.0);
        const double level = channel == 0 ? 0.5 : channel == 1 ? -0.25 : 0.9;
        return int32_t(std::lrint(level * tone * 2147483647.0));
    });
    proc.stream0(1, card("S32_LE", 4, "48000"));
    audio_stream_in* in = open_input(16000);
    ASSERT_NE(in, nullptr);
    const std::vector<int16_t> got = read(in, 2 * 16000);
    double left = 0, right = 0, cross = 0;
    for (size_t f = 8000; f < 16000; ++f) {
        left += double(got[2 * f]) * got[2 * f];
        right += double(got[2 * f + 1]) * got[2 * f + 1];
        cross += double(got[2 * f]) * got[2 * f + 1];
    }
    const double n = 8000;
    EXPECT_NEAR(std::sqrt(2 * left / n) / 32767, 0.5, 0.005);
    EXPECT_NEAR(std::sqrt(2 * right / n) / 32767, 0.25, 0.005);
    EXPECT_LT(cross / std::sqrt(left * right), -0.999);  // the right channel is the left inverted
    close_input(in);
}

}  // namespace
}  // namespace korvane_test
