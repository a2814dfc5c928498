// Every real device's and gadget's description under tests/data/stream0/, both
// directions: the card is asked for the layout of its first altset with a format
// the module can lay samples into (a format in that altset's list, at its channel
// count), or for 16-bit stereo or mono as before where the card offers that at two
// channels or fewer, or nothing the module can lay samples into.
// A 32-bit build reading a 64-bit host's folder (ARMv7 under qemu-arm) needs the
// 64-bit directory offsets, or readdir gives up at the first entry.
#define _FILE_OFFSET_BITS 64
#include <dirent.h>

#include <algorithm>
#include <ostream>

#include "tests/support/card_formats.h"
#include "tests/support/module_fixture.h"

namespace korvane_test {
namespace {

using host::pcm_op;

const char* const kUsable[] = {"S16_LE", "S24_3LE", "S24_LE", "S32_LE",
                               "S16_BE", "S24_3BE", "S24_BE", "S32_BE"};

bool usable(const std::string& format) {
    return std::find(std::begin(kUsable), std::end(kUsable), format) != std::end(kUsable);
}

bool lists(const offered_altset& altset, const std::string& format) {
    return std::find(altset.formats.begin(), altset.formats.end(), format) != altset.formats.end();
}

// Whether the card is left with the request of before: it offers 16-bit at two
// channels or fewer, or no usable format, or a first usable altset wider than any
// USB card sends.
bool keeps_the_old_request(const std::vector<offered_altset>& altsets) {
    const offered_altset* first_usable = nullptr;
    for (const offered_altset& a : altsets) {
        if (lists(a, "S16_LE") && a.channels <= 2) return true;
        if (first_usable == nullptr && std::any_of(a.formats.begin(), a.formats.end(), usable))
            first_usable = &a;
    }
    return first_usable == nullptr || first_usable->channels > 255;
}

// --- the rule, case by case (playback, at the service's 44100 Hz) -------------

struct layout_case {
    const char* name;
    const char* altsets;  // the Playback section after its mark and rates line
    pcm_format format;
    uint32_t channels;
};

void PrintTo(const layout_case& c, std::ostream* os) { *os << c.name; }

const pcm_format S16_LE = PCM_FORMAT_S16_LE;

const layout_case kLayouts[] = {
    {"one_24_bit_altset", " Format: S24_3LE\n Channels: 2\n", PCM_FORMAT_S24_3LE, 2},
    {"16_bit_stereo_in_a_later_altset", " Format: S32_LE\n Channels: 2\n Format: S16_LE\n Channels: 2\n", S16_LE, 2},
    // The request of before: its channel count is the section's first.
    {"16_bit_mono_in_a_later_altset", " Format: S32_LE\n Channels: 2\n Format: S16_LE\n Channels: 1\n", S16_LE, 2},
    {"16_bit_at_four_channels", " Format: S16_LE\n Channels: 4\n", S16_LE, 4},
    {"most_preferred_of_a_line", " Format: S32_BE S24_LE S16_BE\n Channels: 2\n", PCM_FORMAT_S24_LE, 2},
    {"first_altset_with_a_usable_format", " Format: DSD_U32_BE\n Channels: 2\n Format: S24_3BE\n Channels: 4\n",
     PCM_FORMAT_S24_3BE, 4},
    {"nothing_usable", " Format: S8\n Channels: 6\n", S16_LE, 2},
    {"an_old_kernel_s_format_code", " Format: 0x2\n Channels: 6\n", S16_LE, 2},
    {"a_longer_word_is_no_format", " Format: S24_3LEX\n Channels: 6\n", S16_LE, 2},
    {"255_channels", " Format: S32_LE\n Channels: 255\n", PCM_FORMAT_S32_LE, 255},
    {"past_255_channels", " Format: S32_LE\n Channels: 256\n", S16_LE, 2},
    {"zero_channels_are_two", " Format: S32_LE\n Channels: 0\n", PCM_FORMAT_S32_LE, 2},
    {"negative_channels_are_two", " Format: S32_LE\n Channels: -4\n", PCM_FORMAT_S32_LE, 2},
    {"one_channel_stays_one", " Format: S24_3LE\n Channels: 1\n", PCM_FORMAT_S24_3LE, 1},
    {"tabs_and_carriage_returns_split", " Format:\tS8\tS16_BE\r\n Channels: 3\r\n", PCM_FORMAT_S16_BE, 3},
    // An altset without a count takes the next one's.
    {"the_next_channels_label", " Format: S24_3LE\n Format: S32_LE\n Channels: 6\n", PCM_FORMAT_S24_3LE, 6},
    {"no_channels_label_after_the_format", " Channels: 6\n Format: S32_LE\n", PCM_FORMAT_S32_LE, 2},
    // The next section ends this one: its altsets are not this one's.
    {"the_next_section_is_a_bound", "Capture:\n Format: S32_LE\n Channels: 4\n", S16_LE, 2},
};

class layout_rule : public module_test, public ::testing::WithParamInterface<layout_case> {};

TEST_P(layout_rule, playback_start) {
    const layout_case& c = GetParam();
    proc.stream0(1, std::string("Playback:\n Channels: 2\n Rates: 44100\n") + c.altsets);
    audio_stream_out* out = open_output();
    route(out, 1, 0);
    clear_logs();
    EXPECT_EQ(write_silence(out, 4096), 4096);
    const std::vector<host::pcm_call> opens = host::pcm_calls(pcm_op::open);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(format_name(opens[0].config.format), format_name(c.format));
    EXPECT_EQ(opens[0].config.channels, c.channels);
    std::vector<std::string> debug = {"start_output_stream", "path = /proc/asound/card1/stream0", "sampleRate: 44100"};
    if (c.format != S16_LE || c.channels > 2) debug.push_back(layout_line(c.format, c.channels));
    EXPECT_EQ(log_texts(ANDROID_LOG_DEBUG), debug);
    close_output(out);
}

INSTANTIATE_TEST_SUITE_P(rules, layout_rule, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<layout_case>& row) { return row.param.name; });

// --- every description we have -----------------------------------------------

std::vector<std::string> descriptions() {
    std::vector<std::string> files;
    const std::string dir = std::string(KORVANE_TEST_DATA) + "/stream0";
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return files;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) files.push_back(name);
    }
    closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

class every_description : public module_test, public ::testing::WithParamInterface<std::string> {
  protected:
    // The configuration the direction's PCM was opened with; false when the
    // description has no such direction the module can run.
    bool opened_config(bool playback, pcm_config* config) {
        const size_t opens_before = host::pcm_calls(pcm_op::open).size();
        if (playback) {
            audio_stream_out* out = open_output();
            route(out, 1, 0);
            write_silence(out, 4096);
            close_output(out);
        } else {
            int status = 0;
            audio_stream_in* in = open_input(48000, &status);
            if (in == nullptr) return false;
            std::vector<char> data(in->common.get_buffer_size(&in->common));
            in->read(in, data.data(), data.size());
            close_input(in);
        }
        const std::vector<host::pcm_call> opens = host::pcm_calls(pcm_op::open);
        if (opens.size() == opens_before) return false;
        *config = opens.back().config;
        return true;
    }

    void expect_offered(const std::string& section, const pcm_config& config) {
        const std::vector<offered_altset> altsets = offered(read_fixture(GetParam()), section);
        const std::string format = format_name(config.format);
        if (keeps_the_old_request(altsets)) {
            EXPECT_EQ(format, "S16_LE") << section;
            EXPECT_LE(config.channels, 2u) << section;
            return;
        }
        const auto first_usable = std::find_if(altsets.begin(), altsets.end(), [](const offered_altset& a) {
            return std::any_of(a.formats.begin(), a.formats.end(), usable);
        });
        ASSERT_NE(first_usable, altsets.end());
        EXPECT_TRUE(lists(*first_usable, format)) << section << " asked for " << format;
        EXPECT_EQ(long(config.channels), first_usable->channels) << section;
    }
};

TEST_P(every_description, asks_each_direction_for_a_layout_it_offers) {
    proc.stream0_fixture(1, GetParam());
    proc.usb_audio_info("1");
    pcm_config config{};
    if (opened_config(true, &config)) expect_offered("Playback:", config);
    if (opened_config(false, &config)) expect_offered("Capture:", config);
}

std::string name_of(const ::testing::TestParamInfo<std::string>& row) {
    std::string name = row.param.substr(0, row.param.size() - 4);
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(stream0, every_description, ::testing::ValuesIn(descriptions()), name_of);

}  // namespace
}  // namespace korvane_test
