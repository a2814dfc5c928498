// The stream description parser and the rate-list counter, reached as the
// playback start reaches them (section "Playback", the stream's rate as the
// wanted rate) and through the exported counter.
#include <cerrno>
#include <cstring>
#include <ostream>

#include "playback/out_stream.h"
#include "tests/support/module_fixture.h"

namespace korvane_test {
namespace {

using host::pcm_op;

// Text A: both sections, each value on its own indented line.
std::string text_a(const char* playback_rates = "44100, 48000") {
    // Both sections differ in channels and rates, so a value taken from the wrong one shows: a
    // playback start that read Capture here would be mono and would find 8000, 16000 and 48000.
    return std::string("Playback:\n  Channels: 2\n  Rates: ") + playback_rates +
           "\nCapture:\n  Channels: 1\n  Rates: 8000, 16000, 48000\n";
}

const char* const kPath = "path = /proc/asound/card1/stream0";
// Expected when 44100 is not in the list. It is logged as an error, yet the start goes on with the
// last listed rate a card can run at. Restricted starts that find 8000 do not log it.
const char* const kNotSupported = "sampleRate do not support!! Using Need resampler!!";
// The closing line of a failed parse, logged after the line that gives the cause, so failing cases
// list it last.
const char* const kNoCaps = "ERROR: Could not get playback capabilities from usb device";
// For a list that has entries but none from 8000 to 768000. A list of delimiters alone fails
// earlier, in the counter, with other lines.
const char* const kNoRate = "ERROR: no usable sample rate in the Playback rates";

// One description and what the first start must make of it. A rate of 0 marks a start that must
// fail, and channels is then not compared, while held_channels is compared either way.
struct parse_case {
    const char* name;
    std::string text;
    bool restricted;
    // Expected: the PCM's channels and rate (0: no PCM opened), the channel count
    // the stream holds afterwards, and the error lines in order.
    uint32_t channels, rate, held_channels;
    // Compared as a whole and in order, so an empty list means that the start may log no error at
    // all.
    std::vector<std::string> errors;
};

// Found by googletest through the argument's namespace; a failure then prints the case's name
// rather than the struct's bytes.
void PrintTo(const parse_case& c, std::ostream* os) { *os << c.name; }

class caps_test : public module_test, public ::testing::WithParamInterface<parse_case> {};

TEST_P(caps_test, first_playback_start) {
    const parse_case& c = GetParam();
    proc.stream0(1, c.text);
    // Set before the stream is opened, so that opening and starting both run under the
    // restriction.
    if (c.restricted) host::property_set("platform_cpu_zq", "true");
    audio_stream_out* out = open_output();
    route(out, 1, 0);
    // Drops what opening and routing logged: the exact comparisons below are for the start alone.
    clear_logs();
    // The full count is expected even where the start fails, so the return value does not tell the
    // two apart; the PCM opens and the logs do.
    EXPECT_EQ(write_silence(out, 4096), 4096);

    const std::vector<host::pcm_call> opens = host::pcm_calls(pcm_op::open);
    if (c.rate == 0) {
        EXPECT_TRUE(opens.empty());
    } else {
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].config.channels, c.channels);
        EXPECT_EQ(opens[0].config.rate, c.rate);
    }
    // The cast relies on the interface standing at the start of the module's own struct. The held
    // count can change although the start fails: "no_rates" reads Channels: 1 before it misses the
    // rates and leaves 1, while "no_channels" fails earlier and leaves 2.
    EXPECT_EQ(reinterpret_cast<usb_stream_out*>(out)->config.channels, c.held_channels);
    EXPECT_EQ(log_texts(ANDROID_LOG_ERROR), c.errors);
    std::vector<std::string> debug = {"start_output_stream", kPath};
    // The path is logged before the file's content is judged, the rate only once one has been
    // chosen.
    if (c.rate != 0) debug.push_back("sampleRate: " + std::to_string(c.rate));
    EXPECT_EQ(log_texts(ANDROID_LOG_DEBUG), debug);
    close_output(out);
}

// Taking the array by reference keeps its length, so text after an embedded NUL survives; a plain
// const char* conversion would stop there. N - 1 leaves out the literal's own terminator.
template <size_t N>
std::string with_nul(const char (&text)[N]) {
    return std::string(text, N - 1);
}

std::string big_text() {
    // 99995 filler bytes leave room for four more within the limit, so the part that is read ends
    // in "Play" and the section is not found.
    std::string text(99999 - 4, 'x');
    return text + text_a();  // "Playback" starts inside byte 99999: past what is read
}

// The wanted rate is 44100 throughout. For "8000, 22050" it is missing, so the last entry, 22050,
// is taken; for "32000, 99999999999" the last is out of range and 32000 remains. Labels are
// searched for from the section's name onward without stopping at the next section, which is why a
// Playback without values takes Capture's.
const parse_case kCases[] = {
    {"text_a", text_a(), false, 2, 44100, 2, {}},
    {"not_listed_takes_the_last", text_a("8000, 22050"), false, 2, 22050, 2, {kNotSupported}},
    {"first_token_read_up_to_its_full_stop", text_a("44100.0, 96000"), false, 2, 44100, 2, {}},
    {"restricted_needs_8000", text_a(), true, 0, 0, 2, {"ERROR: zq not support usb_audio Playback!", kNoCaps}},
    {"restricted_plays_at_8000", text_a("8000, 44100, 48000"), true, 2, 8000, 2, {}},
    {"six_channels_count_as_two", "Playback:\n Channels: 6\n Rates: 44100\n", false, 2, 44100, 2, {}},
    {"zero_channels_count_as_two", "Playback:\n Channels: 0\n Rates: 44100\n", false, 2, 44100, 2, {}},
    {"one_channel_is_mono", "Playback:\n Channels: 1\n Rates: 44100\n", false, 1, 44100, 1, {}},
    {"rates_before_channels", "Playback:\n Rates: 44100\n Channels: 1\n", false, 1, 44100, 1, {}},
    {"values_from_the_next_section", "Playback:\n Status: Stop\nCapture:\n Channels: 1\n Rates: 16000\n",
     false, 1, 16000, 1, {kNotSupported}},
    {"section_in_the_name_line", "Playback Device at usb-1 : USB Audio\n\nCapture:\n Channels: 1\n Rates: 48000\n",
     false, 1, 48000, 1, {kNotSupported}},
    {"capture_only", "Capture:\n Channels: 2\n Rates: 44100\n", false, 0, 0, 2,
     {"ERROR:Playback section not found in usb config file", kNoCaps}},
    {"empty_file", "", false, 0, 0, 2, {"ERROR:Playback section not found in usb config file", kNoCaps}},
    {"binary_before_the_section", with_nul("\x01\x02\0Playback:\n Channels: 1\n Rates: 44100\n"), false,
     0, 0, 2, {"ERROR:Playback section not found in usb config file", kNoCaps}},
    {"only_the_first_99999_bytes", big_text(), false, 0, 0, 2,
     {"ERROR:Playback section not found in usb config file", kNoCaps}},
    {"no_channels", "Playback:\n Rates: 44100\n", false, 0, 0, 2, {"ERROR: Could not find Channels information", kNoCaps}},
    {"no_space_after_channels", "Playback:\nRates:44100\nChannels:1", false, 0, 0, 2,
     {"ERROR: Channel section not found in usb config file", kNoCaps}},
    {"no_rates", "Playback:\n Channels: 1\n", false, 0, 0, 1, {"ERROR: Cant find rates information", kNoCaps}},
    {"no_space_after_rates", "Playback:\n Channels: 1\nRates:44100", false, 0, 0, 1,
     {"ERROR: Channel section not found in usb config file", kNoCaps}},
    {"no_line_feed_after_rates", "Playback:\n Channels: 1\n Rates: 44100", false, 0, 0, 1,
     {"ERROR: end of line not found", kNoCaps}},
    {"only_delimiters", "Playback:\n Channels: 1\n Rates: , ,,  \n", false, 0, 0, 1,
     {"ERROR: getnumOfRates: could not find rates string", "ERROR: Could not get rate size, returning", kNoCaps}},
    // A continuous range's "(continuous)" reads as 0 and is never chosen.
    {"continuous_range", "Playback:\n Channels: 2\n Rates: 8000 - 48000 (continuous)\n", false, 2, 48000, 2,
     {kNotSupported}},
    {"continuous_single_rate", "Playback:\n Channels: 2\n Rates: 48000 - 48000 (continuous)\n", false, 2, 48000, 2,
     {kNotSupported}},
    {"continuous_with_44100", "Playback:\n Channels: 2\n Rates: 44100 - 48000 (continuous)\n", false, 2, 44100, 2,
     {}},
    {"every_entry_zero", "Playback:\n Channels: 2\n Rates: 0, (continuous)\n", false, 0, 0, 2,
     {kNoRate, kNoCaps}},
    // No card runs below 8000 or above 768000 Hz: such a number is skipped as a 0 is.
    {"past_32_bits_after_a_rate", text_a("32000, 99999999999"), false, 2, 32000, 2, {kNotSupported}},
    {"just_past_32_bits", text_a("4294967296"), false, 0, 0, 2, {kNoRate, kNoCaps}},
    {"far_past_32_bits", text_a("99999999999999999999"), false, 0, 0, 2, {kNoRate, kNoCaps}},
    {"negative", text_a("-5"), false, 0, 0, 2, {kNoRate, kNoCaps}},
    {"one_hertz", text_a("1"), false, 0, 0, 2, {kNoRate, kNoCaps}},
    {"just_outside_both_ends", text_a("7999, 768001"), false, 0, 0, 2, {kNoRate, kNoCaps}},
    {"the_lowest_card_rate_is_one", text_a("8000, 768001"), false, 2, 8000, 2, {kNotSupported}},
    {"restricted_ignores_what_is_no_rate", text_a("8000, 1, 4294967296"), true, 2, 8000, 2, {}},
    {"restricted_continuous_from_8000", "Playback:\n Channels: 2\n Rates: 8000 - 48000 (continuous)\n", true, 2,
     8000, 2, {}},
    {"crlf", "Playback:\r\n Channels: 1\r\n Rates: 44100\r\n", false, 1, 44100, 1, {}},
    {"hyphen_in_the_first_token", "Playback:\n Channels: 2\n Rates: 8000-48000\n", false, 2, 8000, 2,
     {kNotSupported}},
};

INSTANTIATE_TEST_SUITE_P(rules, caps_test, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<parse_case>& p) { return p.param.name; });

class caps_card_test : public module_test {};

// A start that found no card rate leaves the stream sized as before it, so the
// service's chunks keep their length, and it paces as any failed start does.
TEST_F(caps_card_test, a_list_without_a_card_rate_never_sizes_a_stream) {
    // A zero with a word, a number that is 0 in its low 32 bits, one below the range, and a
    // negative beside one too long for 64 bits.
    for (const char* rates : {"0, (continuous)", "4294967296", "1", "-5, 99999999999999999999"}) {
        SCOPED_TRACE(rates);
        // Clears the opens of the round before; the count of 1 below is per list.
        host::pcm_reset();
        proc.stream0(1, text_a("48000"));
        audio_stream_out* out = open_output();
        EXPECT_EQ(out->common.get_buffer_size(&out->common), 4096u);
        route(out, 1, 0);
        EXPECT_EQ(write_silence(out, 4096), 4096);  // a first start at 48000
        // Standby ends the run, so the next write is a start again and reads the description that
        // replaced the first one.
        EXPECT_EQ(out->common.standby(&out->common), 0);
        proc.stream0(1, text_a(rates));
        host::sleep_reset();
        clear_logs();
        // 3776 bytes are 944 frames of 16-bit stereo, the multiple of 16 next above 1024 * 44100 /
        // 48000 = 940.8: the chunk length that the start at 48000 left behind.
        EXPECT_EQ(write_silence(out, 3776), 3776);
        // The one open is that of the start at 48000; the failed one opened nothing.
        EXPECT_EQ(host::pcm_calls(pcm_op::open).size(), 1u);
        EXPECT_EQ(log_texts(ANDROID_LOG_ERROR), (std::vector<std::string>{kNoRate, kNoCaps}));
        // 944 frames at 44100 Hz last 21405 microseconds, the time the lost chunk would have
        // played.
        EXPECT_PACED(host::sleeps(), (std::vector<unsigned long long>{21405}));
        EXPECT_EQ(out->common.get_buffer_size(&out->common), 3776u);
        EXPECT_EQ(out->get_latency(out), 85u);
        close_output(out);

        // Capture refuses the stream: no size of it is ever asked.
        proc.stream0(1, std::string("Capture:\n  Channels: 1\n  Rates: ") + rates + "\n");
        proc.usb_audio_info("1\n");
        clear_logs();
        int status = 0;
        // Capture reads the description while the stream is being opened, so the refusal comes
        // here and not at the first read.
        EXPECT_EQ(open_input(16000, &status), nullptr);
        EXPECT_EQ(status, -EINVAL);
        EXPECT_EQ(log_texts(ANDROID_LOG_ERROR),
                  (std::vector<std::string>{"ERROR: no usable sample rate in the Capture rates",
                                            "ERROR: Could not get capture capabilities from usb device"}));
    }
}

TEST_F(caps_card_test, a_card_number_whose_path_does_not_fit_is_refused) {
    // "/proc/asound/card" and "/stream0" take 25 characters. Six digits make 31, which with the
    // terminator fill 32 bytes; the seven of 1234567 are the first too many.
    for (const char* card : {"1234567", "99999999", "2147483647"}) {
        audio_stream_out* out = open_output();
        const std::string kv = std::string("card=") + card + ";device=0";
        out->common.set_parameters(&out->common, kv.c_str());
        clear_logs();
        EXPECT_EQ(write_silence(out, 4096), 4096);
        EXPECT_TRUE(host::pcm_calls().empty());
        const std::vector<std::string> errors = log_texts(ANDROID_LOG_ERROR);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0].rfind("ERROR: failed to open config file /proc/asound/card", 0), 0u) << errors[0];
        // 36 is ENAMETOOLONG on Linux.
        EXPECT_EQ(errors[0].substr(errors[0].size() - 11), " error: 36\n");
        // The path in the message may be cut, but never runs past 31 characters.
        EXPECT_LE(errors[0].find(" error"), std::string("ERROR: failed to open config file ").size() + 31);
        close_output(out);
    }
}

TEST_F(caps_card_test, the_card_names_the_file) {
    proc.stream0(12, text_a("48000"));
    audio_stream_out* out = open_output();
    // Card and device differ from each other and from the usual 1 and 0, so a swapped or fixed
    // number would show. Only the card enters the path.
    route(out, 12, 3);
    clear_logs();
    write_silence(out, 4096);
    ASSERT_EQ(host::pcm_calls(pcm_op::open).size(), 1u);
    EXPECT_EQ(host::pcm_calls(pcm_op::open)[0].card, 12u);
    EXPECT_EQ(host::pcm_calls(pcm_op::open)[0].device, 3u);
    EXPECT_EQ(log_texts(ANDROID_LOG_DEBUG)[1], "path = /proc/asound/card12/stream0");
    close_output(out);
}

struct count_case {
    const char* text;
    int count;
    const char* first_token;
};

TEST(rate_counter, counts_tokens_and_splits_the_text_in_place) {
    auto count = reinterpret_cast<int (*)(char*)>(module_symbol("getnumOfRates"));
    ASSERT_NE(count, nullptr);
    // The first token ends at a space or comma only, later ones also at a full stop or hyphen. So
    // "8000-48000" counts 1, while " 44100, 48000.5" gives 44100, 48000 and 5, which is 3.
    const count_case cases[] = {
        {" 44100, 48000", 2, "44100"},
        {" 8000-48000", 1, "8000-48000"},
        {" 8000 - 48000", 2, "8000"},
        {" 44100, 48000.5", 3, "44100"},
        {" 44100.0, 48000.0", 3, "44100.0"},
        {" 8000 - 48000 (continuous)", 3, "8000"},
        {"48000", 1, "48000"},
        {"48000\r", 1, "48000\r"},
    };
    for (const count_case& c : cases) {
        // A writable copy with its terminator, since the counter writes NULs into the text it is
        // given.
        std::vector<char> text(c.text, c.text + strlen(c.text) + 1);
        EXPECT_EQ(count(text.data()), c.count) << c.text;
        // After the count the text ends at its first token; skipping the leading delimiters, which
        // stay in place, reaches it.
        EXPECT_STREQ(text.data() + strspn(c.text, " ,"), c.first_token) << c.text;
    }
}

TEST(rate_counter, an_empty_list_counts_zero_with_its_error) {
    auto count = reinterpret_cast<int (*)(char*)>(module_symbol("getnumOfRates"));
    ASSERT_NE(count, nullptr);
    for (const char* empty : {"", " ", " , ,, "}) {
        // This test has no fixture to clear the log, and each list must add exactly one line.
        host::log_reset();
        std::vector<char> text(empty, empty + strlen(empty) + 1);
        EXPECT_EQ(count(text.data()), 0);
        const std::vector<host::log_line> lines = host::log_lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].priority, ANDROID_LOG_ERROR);
        EXPECT_EQ(lines[0].text, "ERROR: getnumOfRates: could not find rates string");
    }
}

}  // namespace
}  // namespace korvane_test
