// Real devices' stream descriptions, as a playback start reads them: one row per
// file under tests/data/stream0/. Each expectation was worked out by hand from the
// file's bytes; the comment on a row says why where the answer is not the plain
// reading of the Playback section.
#include <cctype>
#include <ostream>

#include "tests/support/card_formats.h"
#include "tests/support/module_fixture.h"

namespace korvane_test {
namespace {

using host::pcm_op;

const char* const kNotSupported = "sampleRate do not support!! Using Need resampler!!";
const char* const kNoCaps = "ERROR: Could not get playback capabilities from usb device";
const char* const kNoSection = "ERROR:Playback section not found in usb config file";
const char* const kZq = "ERROR: zq not support usb_audio Playback!";

// What one start does: the card's channels, format and rate the parse chose
// (rate 0: the parse failed), and the error-priority lines in order; a PCM opens
// with them.
struct start_result {
    uint32_t channels;
    uint32_t rate;
    std::vector<std::string> errors;
    pcm_format format = PCM_FORMAT_S16_LE;
};

const start_result kCaptureOnly = {0, 0, {kNoSection, kNoCaps}};
const start_result kNoCardRate = {0, 0, {"ERROR: no usable sample rate in the Playback rates", kNoCaps}};

start_result plays(uint32_t channels, uint32_t rate, pcm_format format = PCM_FORMAT_S16_LE) {
    return {channels, rate, {}, format};
}
start_result converts(uint32_t channels, uint32_t rate, pcm_format format = PCM_FORMAT_S16_LE) {
    return {channels, rate, {kNotSupported}, format};
}

const pcm_format S24_3LE = PCM_FORMAT_S24_3LE;
const pcm_format S32_LE = PCM_FORMAT_S32_LE;
const pcm_format S16_LE = PCM_FORMAT_S16_LE;

std::string case_name(const std::string& file) {
    std::string name = file.substr(0, file.rfind(".txt"));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Names each case after its fixture file.
struct named_after_the_file {
    template <typename row>
    std::string operator()(const ::testing::TestParamInfo<row>& row_info) const {
        return case_name(row_info.param.file);
    }
};

class device_description : public module_test {
  protected:
    audio_stream_out* routed_to(const char* file) {
        proc.stream0_fixture(1, file);
        audio_stream_out* out = open_output();
        route(out, 1, 0);
        return out;
    }

    // Writes once to a stream in standby, so the write starts it, and checks what
    // the start did.
    void expect_start(audio_stream_out* out, const start_result& want) {
        const size_t opens_before = host::pcm_calls(pcm_op::open).size();
        clear_logs();
        EXPECT_EQ(write_silence(out, 4096), 4096);

        const std::vector<host::pcm_call> opens = host::pcm_calls(pcm_op::open);
        if (want.rate == 0) {
            EXPECT_EQ(opens.size(), opens_before) << "a failed start opened a PCM";
        } else {
            ASSERT_EQ(opens.size(), opens_before + 1);
            EXPECT_EQ(opens.back().config.channels, want.channels);
            EXPECT_EQ(opens.back().config.rate, want.rate);
            EXPECT_EQ(opens.back().config.format, want.format);
        }
        EXPECT_EQ(log_texts(ANDROID_LOG_ERROR), want.errors);
        std::vector<std::string> debug = {"start_output_stream", "path = /proc/asound/card1/stream0"};
        if (want.rate != 0) debug.push_back("sampleRate: " + std::to_string(want.rate));
        if (want.rate != 0 && (want.format != S16_LE || want.channels > 2))
            debug.push_back(layout_line(want.format, want.channels));
        EXPECT_EQ(log_texts(ANDROID_LOG_DEBUG), debug);
    }
};

// --- first start: the service's 44100 is the wanted rate ---------------------

struct first_row {
    const char* file;
    start_result first;
};

void PrintTo(const first_row& row, std::ostream* os) { *os << row.file; }

class device_first_start : public device_description, public ::testing::WithParamInterface<first_row> {};

TEST_P(device_first_start, reads_the_playback_section) {
    audio_stream_out* out = routed_to(GetParam().file);
    expect_start(out, GetParam().first);
    close_output(out);
}

const first_row kFirst[] = {
    {"09-rtx6001-k5.4.txt", plays(2, 44100)},
    {"10-rtx6001-k5.8-noindent.txt", plays(2, 44100)},
    // "Rates:" ends its line, so the value is the next line, from its first indent
    // space: "Data packet interval: 1000 us", whose only number, 1000, is no card's
    // rate: skipped as a 0 is, it leaves no rate and the start fails.
    {"11-nux-mighty-plug-empty-rates.txt", kNoCardRate},
    {"12-nux-mg300-empty-rates.txt", kNoCardRate},
    // Only the first altset's rates count.
    {"13-steinberg-ur22.txt", plays(2, 44100, S24_3LE)},
    // The card's own eight channels of 24-bit; 48000 alone is not the wanted rate.
    {"14-pioneer-djm250mk2-k5fd255f4.txt", converts(8, 48000, S24_3LE)},
    {"15-pioneer-djm250mk2-v3-patch.txt", converts(8, 48000, S24_3LE)},
    // The DSD altset's formats are none the module can lay samples into.
    {"16-topping-d50s-dsd-768k.txt", plays(2, 44100, S32_LE)},
    {"17-razer-kraken-x-headset.txt", plays(2, 44100)},
    {"18-dell-wd15-dock.txt", converts(2, 48000, S24_3LE)},
    {"19-logitech-046d-0809-webcam-mic.txt", kCaptureOnly},
    {"20-behringer-uv1.txt", plays(2, 44100, S32_LE)},
    {"21-creative-vf0770-webcam-truncated-name.txt", kCaptureOnly},
    {"22-synaptics-hires-audio.txt", plays(2, 44100)},
    // Listed in descending order: 44100 is still found.
    {"23-usb-audio-device-descending-rates.txt", plays(2, 44100)},
    {"24-lenovo-tb3-dock-mono-capture.txt", plays(2, 44100)},
    {"25-maudio-fast-track-c400.txt", plays(6, 44100, S24_3LE)},
    {"26-hama-c600-webcam.txt", kCaptureOnly},
    {"27-emeet-c980-webcam.txt", converts(1, 48000)},
    // Continuous: 48000, 48000 and "(continuous)" = 0; the last non-zero entry wins.
    {"28-apple-usbc-dongle-no-name-line.txt", converts(2, 48000)},
    // The first altset's layout, though the second lists 16-bit at four channels.
    {"29-arturia-minifuse2.txt", plays(4, 44100, S32_LE)},
    {"30-focusrite-scarlett-4i4-gen4.txt", plays(6, 44100, S32_LE)},
    {"31-logitech-h570e-headset.txt", plays(2, 44100)},
    // The no-break spaces are only in the indent; both labels are followed by 0x20.
    {"32-plantronics-c320m-nbsp.txt", plays(2, 44100)},
    // CR LF: "14\r" reads 14, the card's fourteen channels; "S32_LE\r" is S32_LE
    // and "48000\r" reads 48000.
    {"33-roland-bridgecast-v2-crlf.txt", converts(14, 48000, S32_LE)},
    {"34-soundblasterx-g6-384k.txt", plays(2, 44100, S24_3LE)},
    {"35-ssl2-4ch-capture.txt", plays(2, 44100, S32_LE)},
    {"36-jabra-evolve20-mono-headset.txt", plays(1, 44100)},
    {"37-epos-expand-30t-speakerphone.txt", converts(2, 48000)},
    // 44100 is listed second: found, not the last entry taken.
    {"38-cmedia-usb-pnp-icybox.txt", plays(2, 44100)},
    {"39-macrosilicon-ms2109-capture-only.txt", kCaptureOnly},
    // 16-bit, but at four channels: the card's layout too.
    {"40-roland-sp404mkii-4ch.txt", converts(4, 48000, S16_LE)},
    {"41-roland-octa-capture-nbsp.txt", plays(10, 44100, S32_LE)},
    {"45-sound-devices-mixpre3ii-feedback.txt", plays(2, 44100)},
    // qemu's emulated card with multi=on, as Linux 6.1 describes it: the first
    // altset's stereo is taken; the 6 and 8 channel ones are never reached.
    {"46-qemu-usb-audio-multi.txt", converts(2, 48000)},
};

INSTANTIATE_TEST_SUITE_P(devices, device_first_start, ::testing::ValuesIn(kFirst),
                         named_after_the_file());

// --- restart after standby: the rate chosen before is the wanted rate --------

struct restart_row {
    const char* file;
    start_result first, second;
};

void PrintTo(const restart_row& row, std::ostream* os) { *os << row.file; }

class device_restart : public device_description, public ::testing::WithParamInterface<restart_row> {};

TEST_P(device_restart, wants_the_rate_it_chose_before) {
    audio_stream_out* out = routed_to(GetParam().file);
    expect_start(out, GetParam().first);
    EXPECT_EQ(out->common.standby(&out->common), 0);
    expect_start(out, GetParam().second);
    close_output(out);
}

// Each card lacks 44100, so the first start takes another rate, and the second
// finds that rate listed, or the card offers no rate at all.
const restart_row kRestart[] = {
    // A start that finds no card rate leaves the wanted rate as it was: the next
    // fails alike.
    {"11-nux-mighty-plug-empty-rates.txt", kNoCardRate, kNoCardRate},
    {"14-pioneer-djm250mk2-k5fd255f4.txt", converts(8, 48000, S24_3LE), plays(8, 48000, S24_3LE)},
    {"27-emeet-c980-webcam.txt", converts(1, 48000), plays(1, 48000)},
    // The first token, 48000, equals the wanted rate.
    {"28-apple-usbc-dongle-no-name-line.txt", converts(2, 48000), plays(2, 48000)},
    // "48000\r" equals 48000 once read as a number.
    {"33-roland-bridgecast-v2-crlf.txt", converts(14, 48000, S32_LE), plays(14, 48000, S32_LE)},
};

INSTANTIATE_TEST_SUITE_P(devices, device_restart, ::testing::ValuesIn(kRestart),
                         named_after_the_file());

// --- restricted platform: playback only at 8000 ------------------------------

class device_restricted : public device_description, public ::testing::WithParamInterface<first_row> {};

TEST_P(device_restricted, plays_only_cards_that_list_8000) {
    host::property_set("platform_cpu_zq", "true");
    audio_stream_out* out = routed_to(GetParam().file);
    expect_start(out, GetParam().first);
    close_output(out);
}

const first_row kRestricted[] = {
    // 8000 wins over the listed 44100, with no not-supported line.
    {"17-razer-kraken-x-headset.txt", plays(2, 8000)},
    {"23-usb-audio-device-descending-rates.txt", plays(2, 8000)},
    {"36-jabra-evolve20-mono-headset.txt", plays(1, 8000)},
    {"09-rtx6001-k5.4.txt", {0, 0, {kZq, kNoCaps}}},
    // A continuous range from 48000 does not reach down to 8000.
    {"28-apple-usbc-dongle-no-name-line.txt", {0, 0, {kZq, kNoCaps}}},
    // 8000 in its Capture section does not count: there is no Playback section.
    {"26-hama-c600-webcam.txt", kCaptureOnly},
};

INSTANTIATE_TEST_SUITE_P(devices, device_restricted, ::testing::ValuesIn(kRestricted),
                         named_after_the_file());

// The kernel prints an empty list as "Rates: " with a space, which the published
// copies lost; read as the card gives it, the value is empty and the start fails.
TEST_F(device_description, an_empty_rate_list_as_the_kernel_prints_it_fails_the_start) {
    for (const char* file : {"11-nux-mighty-plug-empty-rates.txt", "12-nux-mg300-empty-rates.txt"}) {
        SCOPED_TRACE(file);
        std::string text = read_fixture(file);
        const size_t label = text.find("Rates:\n");
        ASSERT_NE(label, std::string::npos);
        text.insert(label + 6, " ");
        proc.stream0(1, text);
        audio_stream_out* out = open_output();
        route(out, 1, 0);
        expect_start(out, {0, 0,
                           {"ERROR: getnumOfRates: could not find rates string",
                            "ERROR: Could not get rate size, returning", kNoCaps}});
        close_output(out);
    }
}

}  // namespace
}  // namespace korvane_test
