// The write path into cards of their own layout: every format's bytes, the
// channels past the second silent, a mono card's average, and the converted
// stream laid out exactly.
#include <cstring>

#include "tests/support/card_formats.h"
#include "tests/support/module_fixture.h"
#include "tests/support/signal.h"

namespace korvane_test {
namespace {

using host::pcm_op;
using bytes = std::vector<uint8_t>;

std::string card(const std::string& format, unsigned channels, const char* rates) {
    return "Playback:\n  Format: " + format + "\n  Channels: " + std::to_string(channels) +
           "\n  Rates: " + rates + "\n";
}

struct format_row {
    pcm_format format;
    // The samples 32767, -1, 0 and -32768 as the card holds them.
    bytes full_scale, minus_one, zero, minimum;
};

void PrintTo(const format_row& row, std::ostream* os) { *os << format_name(row.format); }

const format_row kFormats[] = {
    {PCM_FORMAT_S16_LE, {0xFF, 0x7F}, {0xFF, 0xFF}, {0, 0}, {0x00, 0x80}},
    {PCM_FORMAT_S24_3LE, {0, 0xFF, 0x7F}, {0, 0xFF, 0xFF}, {0, 0, 0}, {0, 0x00, 0x80}},
    {PCM_FORMAT_S24_LE, {0, 0xFF, 0x7F, 0}, {0, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0}, {0, 0x00, 0x80, 0xFF}},
    {PCM_FORMAT_S32_LE, {0, 0, 0xFF, 0x7F}, {0, 0, 0xFF, 0xFF}, {0, 0, 0, 0}, {0, 0, 0x00, 0x80}},
    {PCM_FORMAT_S16_BE, {0x7F, 0xFF}, {0xFF, 0xFF}, {0, 0}, {0x80, 0x00}},
    {PCM_FORMAT_S24_3BE, {0x7F, 0xFF, 0}, {0xFF, 0xFF, 0}, {0, 0, 0}, {0x80, 0x00, 0}},
    {PCM_FORMAT_S24_BE, {0, 0x7F, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0}, {0, 0, 0, 0}, {0xFF, 0x80, 0x00, 0}},
    {PCM_FORMAT_S32_BE, {0x7F, 0xFF, 0, 0}, {0xFF, 0xFF, 0, 0}, {0, 0, 0, 0}, {0x80, 0x00, 0, 0}},
};

bytes joined(std::initializer_list<bytes> parts) {
    bytes all;
    for (const bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class out_layout_test : public module_test {
  protected:
    audio_stream_out* routed(const std::string& text) {
        proc.stream0(1, text);
        audio_stream_out* out = open_output();
        route(out, 1, 0);
        return out;
    }
    static void write(audio_stream_out* out, const std::vector<int16_t>& stereo) {
        ASSERT_EQ(out->write(out, stereo.data(), stereo.size() * 2), ssize_t(stereo.size() * 2));
    }
    static pcm_config opened() {
        const std::vector<host::pcm_call> opens = host::pcm_calls(pcm_op::open);
        return opens.empty() ? pcm_config{} : opens.back().config;
    }
};

class out_format : public out_layout_test, public ::testing::WithParamInterface<format_row> {};

// Three channels: every format is laid out, 16-bit too, and the third is silence.
TEST_P(out_format, lays_each_sample_into_the_top_bits_and_silences_the_third_channel) {
    const format_row& row = GetParam();
    audio_stream_out* out = routed(card(format_name(row.format), 3, "44100"));
    write(out, {32767, -1, 0, -32768});
    EXPECT_EQ(opened().format, row.format);
    EXPECT_EQ(opened().channels, 3u);
    EXPECT_EQ(host::pcm_played_bytes(0),
              joined({row.full_scale, row.minus_one, row.zero, row.zero, row.minimum, row.zero}));
    close_output(out);
}

// One channel: the average of left and right, as on a 16-bit mono card.
TEST_P(out_format, gives_a_mono_card_the_average) {
    const format_row& row = GetParam();
    if (row.format == PCM_FORMAT_S16_LE) GTEST_SKIP() << "16-bit mono is the card's usual request";
    audio_stream_out* out = routed(card(format_name(row.format), 1, "44100"));
    // (32767 + 32767) / 2, (-1 + -1) / 2, (32767 + -32767) / 2, (-32768 + -32768) / 2
    write(out, {32767, 32767, -1, -1, 32767, -32767, -32768, -32768});
    EXPECT_EQ(opened().channels, 1u);
    EXPECT_EQ(host::pcm_played_bytes(0), joined({row.full_scale, row.minus_one, row.zero, row.minimum}));
    close_output(out);
}

INSTANTIATE_TEST_SUITE_P(formats, out_format, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<format_row>& row) {
                             return format_name(row.param.format);
                         });

// The converter's output lies in the buffer's tail and is laid out in place:
// chunk after chunk, frames wider than stereo ones and narrower ones (odd sizes
// among them) must come out as the converter made them.
TEST_F(out_layout_test, a_converted_stream_reaches_every_layout_exactly) {
    const std::vector<int16_t> left = sine(20000, 1, 997, 44100, 0.5);
    const std::vector<int16_t> right = sine(20000, 1, 3001, 44100, 0.25);
    std::vector<int16_t> stereo(40000);
    for (size_t i = 0; i < 20000; ++i) stereo[2 * i] = left[i], stereo[2 * i + 1] = right[i];
    const std::vector<int16_t> want = converted_at_once(stereo, 48000);
    struct layout_case {
        const char* format;
        unsigned channels;
    };
    for (const layout_case& c : {layout_case{"S32_LE", 6}, layout_case{"S24_3LE", 3}, layout_case{"S24_3LE", 2},
                                 layout_case{"S16_BE", 2}, layout_case{"S24_3BE", 1}, layout_case{"S16_LE", 4}}) {
        SCOPED_TRACE(std::string(c.format) + " x " + std::to_string(c.channels));
        host::pcm_reset();
        audio_stream_out* out = routed(card(c.format, c.channels, "48000"));
        for (size_t at = 0; at < stereo.size(); at += 2 * 1000)
            write(out, std::vector<int16_t>(stereo.begin() + at, stereo.begin() + at + 2 * 1000));
        const std::vector<int16_t> played = host::pcm_played();  // each sample's top 16 bits
        ASSERT_EQ(played.size(), want.size() / 2 * c.channels);
        size_t wrong = 0;
        for (size_t f = 0; f < want.size() / 2; ++f) {
            const int16_t l = want[2 * f], r = want[2 * f + 1];
            for (unsigned ch = 0; ch < c.channels; ++ch) {
                const int16_t expected = c.channels == 1 ? int16_t((l + r) / 2) : ch == 0 ? l : ch == 1 ? r : 0;
                wrong += played[f * c.channels + ch] != expected;
            }
        }
        EXPECT_EQ(wrong, 0u);
        close_output(out);
    }
}

}  // namespace
}  // namespace korvane_test
