// The real-kernel capture stage's cards: each stream description is the one
// Linux's snd-usb-audio wrote for a USB audio gadget of tests/kernel/gadgets.sh,
// saved from the guest. What the module opens from it here, on the simulated
// card, is what it opened on the real one (the stage's probe reports).
#include <ostream>

#include "tests/support/module_fixture.h"

namespace korvane_test {
namespace {

using host::pcm_op;

struct opened {
    uint32_t channels, rate;
    pcm_format format = PCM_FORMAT_S16_LE;
};

struct gadget_row {
    const char* file;
    opened playback;  // from the service's 44100 Hz stereo
    uint32_t record_rate;
    opened capture;  // for an input stream at record_rate
};

void PrintTo(const gadget_row& row, std::ostream* os) { *os << row.file; }

class gadget_card : public module_test, public ::testing::WithParamInterface<gadget_row> {
  protected:
    // The configuration of the last PCM opened.
    static opened last_open() {
        const std::vector<host::pcm_call> opens = host::pcm_calls(pcm_op::open);
        if (opens.empty()) return {0, 0};
        const pcm_config& config = opens.back().config;
        return {config.channels, config.rate, config.format};
    }
};

TEST_P(gadget_card, opens_what_the_real_card_was_asked_for) {
    const gadget_row& row = GetParam();
    proc.stream0_fixture(1, row.file);
    proc.usb_audio_info("1");  // the card an input stream records from
    audio_stream_out* out = open_output();
    route(out, 1, 0);
    ASSERT_EQ(write_silence(out, 4096), 4096);
    const opened p = last_open();
    EXPECT_EQ(p.channels, row.playback.channels);
    EXPECT_EQ(p.rate, row.playback.rate);
    EXPECT_EQ(p.format, row.playback.format);
    close_output(out);

    audio_stream_in* in = open_input(row.record_rate);
    ASSERT_NE(in, nullptr);
    std::vector<char> data(in->common.get_buffer_size(&in->common));
    ASSERT_EQ(in->read(in, data.data(), data.size()), ssize_t(data.size()));
    const opened c = last_open();
    EXPECT_EQ(c.channels, row.capture.channels);
    EXPECT_EQ(c.rate, row.capture.rate);
    EXPECT_EQ(c.format, row.capture.format);
    close_input(in);
}

const gadget_row kGadgets[] = {
    {"50-gadget-uac2-duplex-48k.txt", {2, 48000}, 48000, {2, 48000}},
    {"50-gadget-uac2-duplex-48k.txt", {2, 48000}, 16000, {2, 48000}},
    {"51-gadget-uac2-mono-mic.txt", {2, 48000}, 48000, {1, 48000}},
    {"51-gadget-uac2-mono-mic.txt", {2, 48000}, 16000, {1, 16000}},
    {"52-gadget-uac2-multi-rate.txt", {2, 44100}, 48000, {2, 48000}},
    {"52-gadget-uac2-multi-rate.txt", {2, 44100}, 16000, {2, 16000}},
    {"53-gadget-uac2-24-bit.txt", {2, 48000, PCM_FORMAT_S24_3LE}, 48000, {2, 48000, PCM_FORMAT_S24_3LE}},
    {"55-gadget-uac1-full-speed.txt", {2, 48000}, 48000, {2, 48000}},
    // Cards in their own layout: the capture pair comes from channels 1 and 2,
    // through the converter where the stream's rate is not the card's.
    {"56-gadget-uac2-s32-6out-4in.txt", {6, 48000, PCM_FORMAT_S32_LE}, 48000, {4, 48000, PCM_FORMAT_S32_LE}},
    {"56-gadget-uac2-s32-6out-4in.txt", {6, 48000, PCM_FORMAT_S32_LE}, 16000, {4, 48000, PCM_FORMAT_S32_LE}},
    {"57-gadget-uac2-s24-8ch.txt", {8, 48000, PCM_FORMAT_S24_3LE}, 48000, {8, 48000, PCM_FORMAT_S24_3LE}},
    {"58-gadget-uac2-s16-4out.txt", {4, 48000}, 48000, {2, 48000}},
};

INSTANTIATE_TEST_SUITE_P(gadgets, gadget_card, ::testing::ValuesIn(kGadgets));

}  // namespace
}  // namespace korvane_test
