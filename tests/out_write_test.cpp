// The write path: the lazy start, what reaches the card, conversion, pacing and
// standby.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/resampler.h"
#include "playback/out_stream.h"
#include "tests/support/module_fixture.h"
#include "tests/support/signal.h"

namespace korvane_test {
namespace {

using host::pcm_op;

// The text has the Playback section a USB card lists in its stream0 file. The rates go in as
// written, so a test can pass one rate or a comma-separated list, and their order matters to which
// one a start chooses.
std::string description(unsigned channels, const char* rates) {
    return "Playback:\n  Channels: " + std::to_string(channels) + "\n  Rates: " + rates + "\n";
}

// The mono mix a test expects. The two samples are added as int, so 32767 + 32767 cannot overflow,
// and the division truncates toward zero: -3 / 2 gives -1, where an arithmetic shift would give
// -2. Expected and played samples are compared exactly, so that rounding matters.
std::vector<int16_t> averaged(const std::vector<int16_t>& stereo) {
    std::vector<int16_t> mono(stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<int16_t>((stereo[2 * i] + stereo[2 * i + 1]) / 2);
    return mono;
}

// Left and right differ, so a swap or a dropped channel shows.
std::vector<int16_t> two_tones(size_t frames) {
    std::vector<int16_t> left = sine(frames, 1, 997, 44100, 0.4);
    std::vector<int16_t> right = sine(frames, 1, 3001, 44100, 0.3);
    std::vector<int16_t> stereo(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        stereo[2 * i] = left[i];
        stereo[2 * i + 1] = right[i];
    }
    return stereo;
}

class out_write_test : public module_test {
  protected:
    // An output stream routed to card 1, device 0, whose description is text.
    audio_stream_out* routed(const std::string& text, uint32_t devices = AUDIO_DEVICE_OUT_USB_DEVICE) {
        // The description is in place before the first write, since it is the start inside that
        // write that reads it. Clearing the logs last drops what opening and routing logged, so
        // tests can compare the whole log.
        proc.stream0(1, text);
        audio_stream_out* out = open_output(devices);
        route(out, 1, 0);
        clear_logs();
        return out;
    }
    // Writes the frames in chunks of chunk_frames; returns false if a write did
    // not report its byte count.
    static void write_all(audio_stream_out* out, const std::vector<int16_t>& stereo, size_t chunk_frames) {
        // The position counts samples, two to a frame, and a sample is two bytes, hence the two
        // separate factors of 2. The last chunk takes what is left: 20000 frames in chunks of 333
        // end with one of 20. A failed ASSERT leaves only this helper; the calling test goes on.
        for (size_t at = 0; at < stereo.size(); at += chunk_frames * 2) {
            const size_t n = std::min(chunk_frames * 2, stereo.size() - at);
            ASSERT_EQ(out->write(out, stereo.data() + at, n * 2), static_cast<ssize_t>(n * 2));
        }
    }
    // The byte count of each pcm write in call order, including writes of zero bytes.
    static std::vector<unsigned> write_sizes() {
        std::vector<unsigned> sizes;
        for (const host::pcm_call& c : host::pcm_calls(pcm_op::write)) sizes.push_back(c.bytes);
        return sizes;
    }
};

// With no card chosen the start fails before any PCM call. The write still reports all its bytes
// and sleeps for their length, and the second attempt logs a start again, so a failed start leaves
// the stream ready to retry.
TEST_F(out_write_test, an_unrouted_write_paces_itself_and_tries_again) {
    audio_stream_out* out = open_output();
    clear_logs();
    for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(write_silence(out, 4096), 4096);
    EXPECT_TRUE(host::pcm_calls().empty());
    EXPECT_EQ(log_texts(), (std::vector<std::string>{"start_output_stream", "start_output_stream"}));
    EXPECT_PACED(host::sleeps(), (std::vector<unsigned long long>{23219, 23219}));
    close_output(out);
}

// The sleep is bytes x 1,000,000 / (44100 x 4), rounded down, and it counts bytes rather than
// whole frames: 4096 bytes give 23219 microseconds, and 3 bytes, less than one frame, still give
// 17.
TEST_F(out_write_test, pacing_lasts_as_long_as_the_audio) {
    // From 4295 on, bytes x 1,000,000 does not fit 32 bits: the product must be
    // formed in 64.
    const std::pair<size_t, unsigned long long> cases[] = {
        {4096, 23219}, {4294, 24342}, {4295, 24348}, {8192, 46439}, {4, 22}, {3, 17}, {1000000, 5668934}};
    audio_stream_out* out = open_output();
    for (const auto& c : cases) {
        // Each case must see its own sleep alone, as the one stream serves them all.
        host::sleep_reset();
        EXPECT_EQ(write_silence(out, c.first), static_cast<ssize_t>(c.first));
        SCOPED_TRACE(c.first);
        EXPECT_PACED(host::sleeps(), (std::vector<unsigned long long>{c.second}));
    }
    close_output(out);
}

TEST_F(out_write_test, a_card_at_44100_gets_the_data_unchanged) {
    audio_stream_out* out = routed(description(2, "44100, 48000"));
    const std::vector<int16_t> data = two_tones(1024);
    ASSERT_EQ(out->write(out, data.data(), 4096), 4096);
    // A partial frame is not written.
    ASSERT_EQ(out->write(out, data.data(), 4099), 4099);

    const std::vector<host::pcm_call> opens = host::pcm_calls(pcm_op::open);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].card, 1u);
    EXPECT_EQ(opens[0].device, 0u);
    EXPECT_EQ(opens[0].flags, 0u);
    // Stereo at 44100 with four periods of 1024 frames. The comparison is by memory, so the
    // trailing fields must be zero as well, not merely left unset.
    const pcm_config want = {2, 44100, 1024, 4, PCM_FORMAT_S16_LE, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(&opens[0].config, &want, sizeof want), 0);
    EXPECT_EQ(write_sizes(), (std::vector<unsigned>{4096, 4096}));
    std::vector<int16_t> twice = data;
    twice.insert(twice.end(), data.begin(), data.end());
    EXPECT_EQ(host::pcm_played(), twice);
    EXPECT_TRUE(converter_spy::calls().empty());
    EXPECT_EQ(log_texts(), (std::vector<std::string>{"start_output_stream", "path = /proc/asound/card1/stream0",
                                                     "sampleRate: 44100"}));
    // A write that reaches the card is paced by the card itself; a sleep on top of it would make
    // playback fall behind.
    EXPECT_TRUE(host::sleeps().empty());
    close_output(out);
}

// The description offers only mono at 48000, so a start that read it would open the card
// differently and make a converter. The stereo 44100 open and the log without a path line show
// that it was not consulted.
TEST_F(out_write_test, without_the_usb_bit_the_description_is_not_read) {
    audio_stream_out* out = routed(description(1, "48000"), 0x2);
    EXPECT_EQ(write_silence(out, 4096), 4096);
    const std::vector<host::pcm_call> opens = host::pcm_calls(pcm_op::open);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].config.channels, 2u);
    EXPECT_EQ(opens[0].config.rate, 44100u);
    EXPECT_TRUE(converter_spy::calls().empty());
    EXPECT_EQ(log_texts(), std::vector<std::string>{"start_output_stream"});
    close_output(out);
}

TEST_F(out_write_test, every_converted_frame_reaches_the_card_in_order) {
    // Chunk sizes: the service's own (944 frames at 48000), 4096 bytes, larger than
    // any one conversion, and awkward ones.
    for (size_t chunk : {944u, 1024u, 4096u, 1u, 333u}) {
        SCOPED_TRACE(chunk);
        // The fakes record across streams, so both are emptied before each chunk size; otherwise
        // the played audio and the converter count would include the previous round.
        host::pcm_reset();
        converter_spy::reset();
        audio_stream_out* out = routed(description(2, "48000"));
        const std::vector<int16_t> data = two_tones(20000);
        write_all(out, data, chunk);
        const std::vector<converter_spy::args> calls = converter_spy::calls();
        // One converter serves the whole stream. A new one for each write would lose the filter
        // history at every chunk boundary.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].in_rate, 44100u);
        EXPECT_EQ(calls[0].out_rate, 48000u);
        EXPECT_EQ(calls[0].channels, 2u);
        EXPECT_EQ(calls[0].quality, 4u);
        EXPECT_FALSE(calls[0].provider);
        // The reference converts all the input in a single call, so a frame lost, repeated or
        // reordered at a chunk boundary breaks the equality.
        EXPECT_EQ(host::pcm_played(), converted_at_once(data, 48000));
        close_output(out);
    }
}

// 1024 x 48000 / 44100 is 1114.56, so the count alternates between the two neighbouring whole
// numbers. Eight writes must give eight pcm writes: output is neither split into pieces nor held
// back for a later call.
TEST_F(out_write_test, a_4096_byte_write_at_48000_is_one_pcm_write_of_all_its_frames) {
    audio_stream_out* out = routed(description(2, "48000"));
    const std::vector<int16_t> data = two_tones(1024 * 8);
    write_all(out, data, 1024);
    const std::vector<unsigned> sizes = write_sizes();
    ASSERT_EQ(sizes.size(), 8u);
    // 1024 frames at 44100 make 1114 or 1115 frames at 48000 once the filter is full.
    for (size_t i = 1; i < sizes.size(); ++i) {
        EXPECT_GE(sizes[i], 1114u * 4) << i;
        EXPECT_LE(sizes[i], 1115u * 4) << i;
    }
    close_output(out);
}

TEST_F(out_write_test, a_sine_keeps_its_level_and_shape_at_48000) {
    audio_stream_out* out = routed(description(2, "48000"));
    const std::vector<int16_t> data = sine(44100, 2, 997, 44100, 0.5);
    write_all(out, data, 944);
    const std::vector<int16_t> card = host::pcm_played();
    // One second of input makes about 48000 frames; the lower bound keeps the measurements below
    // from passing on a short fragment.
    ASSERT_GT(card.size() / 2, 47000u);
    for (unsigned channel = 0; channel < 2; ++channel) {
        const double sinad = sinad_db(card, 2, channel, 997, 48000, 2000);
        // The level is relative to the input amplitude of 0.5, so 0 dB means unchanged. The
        // tolerance of 0.05 dB allows about 0.6 percent, roughly 0.497 to 0.503.
        const double level = 20 * std::log10(sine_amplitude(card, 2, channel, 997, 48000, 2000) / 0.5);
        RecordProperty(channel == 0 ? "sinad_left_db" : "sinad_right_db", std::to_string(sinad));
        std::printf("997 Hz through 44100 -> 48000, channel %u: SINAD %.1f dB, level %+.4f dB\n",
                    channel, sinad, level);
        EXPECT_GT(sinad, 85.0);
        EXPECT_NEAR(level, 0.0, 0.05);
    }
    close_output(out);
}

TEST_F(out_write_test, a_mono_card_gets_mono_frames) {
    const std::vector<int16_t> data = two_tones(3000);
    for (const char* rates : {"44100", "48000"}) {
        SCOPED_TRACE(rates);
        host::pcm_reset();
        audio_stream_out* out = routed(description(1, rates));
        write_all(out, data, 1024);
        const std::vector<host::pcm_call> opens = host::pcm_calls(pcm_op::open);
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].config.channels, 1u);
        // The stereo signal is converted first and averaged afterwards. Averaging first would
        // round at a different point and could differ in the last bit. At 44100 there is no
        // conversion, only the averaging.
        const std::vector<int16_t> want =
            averaged(std::string(rates) == "44100" ? data : converted_at_once(data, 48000));
        EXPECT_EQ(host::pcm_played(), want);
        unsigned bytes = 0;
        for (unsigned b : write_sizes()) bytes += b;
        // A mono frame is 2 bytes, so at 44100 the 3000 frames must add up to 6000 bytes; a size
        // still computed for stereo would be double.
        EXPECT_EQ(bytes, want.size() * 2);
        close_output(out);
    }
}

TEST_F(out_write_test, a_pcm_that_will_not_open_is_closed_and_tried_again) {
    audio_stream_out* out = routed(description(2, "44100"));
    host::pcm_fail_open("cannot open device 'hw:1,0'");
    EXPECT_EQ(write_silence(out, 4096), 4096);
    EXPECT_EQ(write_silence(out, 4096), 4096);
    std::vector<pcm_op> ops;
    for (const host::pcm_call& c : host::pcm_calls()) ops.push_back(c.op);
    // A failed open still yields a handle, which must be closed or each retry would leak one. The
    // error text is fetched before the close because it belongs to that handle.
    const std::vector<pcm_op> attempt = {pcm_op::open, pcm_op::is_ready, pcm_op::get_error, pcm_op::close};
    std::vector<pcm_op> twice = attempt;
    twice.insert(twice.end(), attempt.begin(), attempt.end());
    EXPECT_EQ(ops, twice);
    const std::vector<host::pcm_call> opens = host::pcm_calls(pcm_op::open);
    EXPECT_EQ(host::pcm_calls(pcm_op::close)[0].handle, opens[0].handle);
    EXPECT_EQ(log_texts(ANDROID_LOG_ERROR),
              (std::vector<std::string>{"pcm_open() failed: cannot open device 'hw:1,0'",
                                        "pcm_open() failed: cannot open device 'hw:1,0'"}));
    EXPECT_PACED(host::sleeps(), (std::vector<unsigned long long>{23219, 23219}));

    // With the fault lifted, the same stream starts on its next write without being routed or
    // opened again.
    host::pcm_fail_open(nullptr);
    EXPECT_EQ(write_silence(out, 4096), 4096);
    EXPECT_EQ(host::pcm_calls(pcm_op::write).size(), 1u);
    close_output(out);
}

// One way for a start to fail before the PCM is opened, with the error lines it must log, in
// order.
struct start_failure {
    const char* name;
    std::string text;  // nullptr-like "": no description at all
    std::vector<std::string> errors;
};

TEST_F(out_write_test, a_start_that_fails_opens_no_pcm) {
    const start_failure cases[] = {
        {"no description", "", {"ERROR: failed to open config file /proc/asound/card1/stream0 error: 2\n",
                                "ERROR: Could not get playback capabilities from usb device"}},
        {"capture only", "Capture:\n  Channels: 1\n  Rates: 16000\n",
         {"ERROR:Playback section not found in usb config file",
          "ERROR: Could not get playback capabilities from usb device"}},
        // Past the top card rate, which is the converter's too: no rate is left.
        {"rate beyond any card", description(2, "1536000"),
         {"ERROR: no usable sample rate in the Playback rates",
          "ERROR: Could not get playback capabilities from usb device"}},
    };
    for (const start_failure& c : cases) {
        SCOPED_TRACE(c.name);
        host::pcm_reset();
        host::sleep_reset();
        audio_stream_out* out = routed(c.text);
        // The helper installs a description even when the text is empty, so the file has to be
        // removed afterwards to get the missing-file case, whose error 2 is ENOENT.
        if (c.text.empty()) proc.remove_stream0(1);
        EXPECT_EQ(write_silence(out, 4096), 4096);
        EXPECT_TRUE(host::pcm_calls().empty());
        EXPECT_EQ(log_texts(ANDROID_LOG_ERROR), c.errors);
        EXPECT_PACED(host::sleeps(), (std::vector<unsigned long long>{23219}));
        close_output(out);
    }
}

// A write of no whole frame gives the converter nothing to take: no failure.
TEST_F(out_write_test, a_write_of_less_than_a_frame_is_not_paced) {
    converter_spy::take_no_input(true);
    audio_stream_out* out = routed(description(2, "48000"));
    EXPECT_EQ(write_silence(out, 3776), 3776);
    // The first write starts the stream and, as the converter takes none of its 944 frames,
    // sleeps. That sleep is discarded so that only the 3-byte write is judged.
    host::sleep_reset();
    EXPECT_EQ(write_silence(out, 3), 3);
    EXPECT_TRUE(host::sleeps().empty());
    close_output(out);
}

TEST_F(out_write_test, a_write_of_less_than_a_frame_writes_nothing) {
    audio_stream_out* out = routed(description(2, "44100"));
    EXPECT_EQ(write_silence(out, 4096), 4096);
    EXPECT_EQ(write_silence(out, 3), 3);
    // Without a converter the short write still reaches the PCM, as a call of zero bytes, so the
    // list has two entries.
    EXPECT_EQ(write_sizes(), (std::vector<unsigned>{4096, 0}));
    close_output(out);
}

TEST_F(out_write_test, standby_closes_the_card_and_the_next_write_starts_it_again) {
    audio_stream_out* out = routed(description(2, "48000"));
    EXPECT_EQ(out->common.standby(&out->common), 0);  // in standby: logs only
    EXPECT_TRUE(host::pcm_calls().empty());
    EXPECT_EQ(log_texts(), std::vector<std::string>{"******out_standby******"});

    for (int cycle = 0; cycle < 5; ++cycle) {
        EXPECT_EQ(write_silence(out, 4096), 4096);
        EXPECT_EQ(out->common.standby(&out->common), 0);
    }
    // Every standby closes the PCM and every following write opens a new one, so five cycles give
    // five of each.
    EXPECT_EQ(host::pcm_calls(pcm_op::open).size(), 5u);
    EXPECT_EQ(host::pcm_calls(pcm_op::close).size(), 5u);
    // The first start makes the converter; the rest, at the same rate, reuse it.
    EXPECT_EQ(converter_spy::created(), 1);
    // The converter outlives standby and is released only when the stream is closed.
    EXPECT_EQ(converter_spy::live(), 1);
    close_output(out);
    EXPECT_EQ(converter_spy::live(), 0);
}

// A restart at the same rate and channel count converts as a fresh converter
// would: nothing of the audio before standby reaches the card after it.
TEST_F(out_write_test, a_restart_at_the_same_rate_converts_as_a_fresh_start) {
    for (const char* card : {"2, 48000", "1, 32000", "1, 44100"}) {
        SCOPED_TRACE(card);
        // Each case is a channel digit, a comma, a space and the rate, so the rate text begins at
        // offset 3: "1, 32000" gives 1 and 32000.
        const unsigned channels = unsigned(card[0] - '0');
        const uint32_t rate = uint32_t(std::atoi(card + 3));
        converter_spy::reset();
        audio_stream_out* out = routed(description(channels, card + 3));
        write_all(out, two_tones(5000), 1000);  // leaves history and phase behind
        out->common.standby(&out->common);
        // Forgets what was played before standby, so the comparison below covers the audio after
        // the restart alone.
        host::pcm_reset();
        const std::vector<int16_t> data = two_tones(3000);
        write_all(out, data, 944);
        // The count spans both starts: a single converter, made by the first and reused by the
        // second, or none at 44100, where the data needs no conversion.
        EXPECT_EQ(converter_spy::created(), rate == 44100 ? 0 : 1);
        const std::vector<int16_t> want = rate == 44100 ? data : converted_at_once(data, rate);
        EXPECT_EQ(host::pcm_played(), channels == 1 ? averaged(want) : want);
        close_output(out);
    }
}

// A start at another rate or channel count makes its converter only once the one
// before is released.
TEST_F(out_write_test, a_restart_at_another_rate_replaces_the_converter) {
    audio_stream_out* out = routed(description(2, "48000"));
    EXPECT_EQ(write_silence(out, 4096), 4096);
    out->common.standby(&out->common);
    for (const char* next : {"32000", "44100", "48000"}) {
        // The stream is in standby here, so the new description takes effect at the start inside
        // the next write.
        proc.stream0(1, description(2, next));
        EXPECT_EQ(write_silence(out, 4096), 4096);
        out->common.standby(&out->common);
    }
    proc.stream0(1, description(1, "48000"));
    EXPECT_EQ(write_silence(out, 4096), 4096);
    const std::vector<converter_spy::args> calls = converter_spy::calls();
    ASSERT_EQ(calls.size(), 4u);  // 48000, 32000, 48000, and 48000 mono
    // No converter was alive when the next was made, so two never exist at once.
    for (const converter_spy::args& c : calls) EXPECT_EQ(c.live_before, 0) << c.out_rate;
    EXPECT_EQ(converter_spy::live(), 1);
    close_output(out);
    EXPECT_EQ(converter_spy::live(), 0);
}

TEST_F(out_write_test, the_rate_a_start_chose_is_the_next_start_s_wanted_rate) {
    audio_stream_out* out = routed(description(2, "192000, 96000"));
    EXPECT_EQ(write_silence(out, 4096), 4096);
    // Neither listed rate is at or below 48000, so the last entry is opened.
    EXPECT_EQ(host::pcm_calls(pcm_op::open).back().config.rate, 96000u);
    out->common.standby(&out->common);
    // 96000 is listed but above 48000: not supported, so the last entry wins.
    proc.stream0(1, description(2, "96000, 48000"));
    clear_logs();
    EXPECT_EQ(write_silence(out, 4096), 4096);
    EXPECT_EQ(host::pcm_calls(pcm_op::open).back().config.rate, 48000u);
    EXPECT_EQ(log_texts(ANDROID_LOG_ERROR),
              std::vector<std::string>{"sampleRate do not support!! Using Need resampler!!"});
    close_output(out);
}

// Closing goes through standby, as the order of the two log lines shows, so the PCM is closed once
// and the converter is released with the stream.
TEST_F(out_write_test, closing_a_running_stream_closes_its_pcm) {
    audio_stream_out* out = routed(description(2, "48000"));
    EXPECT_EQ(write_silence(out, 4096), 4096);
    clear_logs();
    close_output(out);
    EXPECT_EQ(host::pcm_calls(pcm_op::close).size(), 1u);
    EXPECT_EQ(converter_spy::live(), 0);
    EXPECT_EQ(log_texts(), (std::vector<std::string>{"******adev_close_output_stream******",
                                                     "******out_standby******"}));
}

}  // namespace
}  // namespace korvane_test
