// The read path: the lazy start, reads straight from the card, the converter's
// provider and its capture buffer, failures, pacing and standby.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "capture/in_stream.h"
#include "tests/support/module_fixture.h"
#include "tests/support/signal.h"

namespace korvane_test {
namespace {

using host::pcm_op;

// With no Format line in the section, the first test still expects S16_LE in the config the card
// is opened with.
std::string capture_section(unsigned channels, const char* rates) {
    return "Capture:\n  Channels: " + std::to_string(channels) + "\n  Rates: " + rates + "\n";
}

// Each sample tells which frame and channel of the card's stream it is.
int16_t ramp(uint64_t frame, unsigned channel) {
    // The remainder keeps the value inside int16_t and makes the stream repeat every 15000 frames.
    // Frame 1120 of channel 1 gives 2241. Frame 0 of channel 0 gives 0, which looks like silence,
    // so a check for audio has to use a later sample.
    return static_cast<int16_t>((frame * 2 + channel) % 30000);
}

class in_read_test : public module_test {
  protected:
    // The base set-up runs first because it prepares what the next lines write to. The card-number
    // file then names card 1, the card whose description open_on writes.
    void SetUp() override {
        module_test::SetUp();
        proc.usb_audio_info("1\n");
        host::pcm_capture(ramp);
    }
    // The description has to be in place before the open, which takes the channels and rates from
    // it. A request equal to the card's rate is read directly, and a different one goes through
    // the converter. Clearing the logs last leaves a test only the lines of its own reads.
    audio_stream_in* open_on(unsigned channels, const char* rates, uint32_t requested) {
        proc.stream0(1, capture_section(channels, rates));
        audio_stream_in* in = open_input(requested);
        clear_logs();
        return in;
    }
    // The cast holds only while the public stream sits at the very start of usb_stream_in.
    static usb_stream_in* stream(audio_stream_in* in) { return reinterpret_cast<usb_stream_in*>(in); }
    static ssize_t read(audio_stream_in* in, std::vector<int16_t>* data, size_t bytes) {
        // The extra sample is a guard behind the requested bytes, and for an odd count it also
        // makes room for the last byte: 3 bytes get 2 samples. The fill value tells untouched
        // samples from both silence and audio.
        data->assign(bytes / 2 + 1, 0x5555);
        return in->read(in, data->data(), bytes);
    }
    // Asks the stream's provider for frames as the converter would.
    static int ask(audio_stream_in* in, size_t frames, resampler_buffer* b) {
        // Clearing the pointer keeps an old one from passing for an answer. The frame count works
        // both ways: the request on entry, the frames granted on return.
        b->raw = nullptr;
        b->frame_count = frames;
        resampler_buffer_provider* p = &stream(in)->buf_provider;
        return p->get_next_buffer(p, b);
    }
    // Frames count as consumed only here, by the number left in the buffer's frame_count, so every
    // successful ask needs its give_back before the next one.
    static void give_back(audio_stream_in* in, resampler_buffer* b) {
        resampler_buffer_provider* p = &stream(in)->buf_provider;
        p->release_buffer(p, b);
    }
};

// Each read is 1120 stereo frames, more than one period of 1024, and still reaches the card as a
// single transfer of the caller's size.
TEST_F(in_read_test, the_first_read_opens_the_card_and_reads_straight_from_it) {
    audio_stream_in* in = open_on(2, "48000", 48000);
    std::vector<int16_t> data;
    ASSERT_EQ(read(in, &data, 4480), 4480);
    ASSERT_EQ(read(in, &data, 4480), 4480);

    const std::vector<host::pcm_call> opens = host::pcm_calls(pcm_op::open);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].card, 1u);
    EXPECT_EQ(opens[0].device, 0u);
    EXPECT_EQ(opens[0].flags, 0x10000000u);
    const pcm_config want = {2, 48000, 1024, 4, PCM_FORMAT_S16_LE, 0, 0, 0, 0};
    // Comparing raw bytes covers the trailing zero fields too, so a config field left unset in the
    // stream would show up here.
    EXPECT_EQ(memcmp(&opens[0].config, &want, sizeof want), 0);
    EXPECT_EQ(log_texts(), std::vector<std::string>{"pcm_open in: card(1), port(0)"});
    const std::vector<host::pcm_call> reads = host::pcm_calls(pcm_op::read);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1].bytes, 4480u);
    // The second read's frames follow the first's.
    EXPECT_EQ(data[0], ramp(1120, 0));
    EXPECT_EQ(data[1], ramp(1120, 1));
    EXPECT_EQ(data[2239], ramp(2239, 1));
    // The card's own blocking read sets the pace, so a successful read must not add a sleep.
    EXPECT_TRUE(host::sleeps().empty());
    close_input(in);
}

// The expected sleep is the playing time of the bytes asked for, cut to whole microseconds: 4480
// bytes are 1120 stereo frames, and 1120 * 1000000 / 48000 gives 23333. In mono, 2048 bytes are
// 1024 frames, which at 44100 gives 23219.
struct unrouted_case {
    unsigned channels;
    const char* rates;
    uint32_t rate;  // requested, and the card's
    size_t bytes;
    unsigned long long sleep_us;
};

TEST_F(in_read_test, a_read_without_a_card_paces_itself_with_silence) {
    const unrouted_case cases[] = {
        {2, "48000", 48000, 4480, 23333},
        {1, "44100", 44100, 2048, 23219},
    };
    for (const unrouted_case& c : cases) {
        SCOPED_TRACE(c.rates);
        // Recorded sleeps add up across cases, and each case expects exactly one.
        host::sleep_reset();
        audio_stream_in* in = open_on(c.channels, c.rates, c.rate);
        audio_stream_out* out = open_output();  // takes the card selection away
        // Order matters here: the input has to open before the output drops the selection, and the
        // output's own log lines must go before the read is checked.
        clear_logs();
        std::vector<int16_t> data;
        const size_t bytes = c.bytes;
        EXPECT_EQ(read(in, &data, bytes), static_cast<ssize_t>(bytes));
        EXPECT_EQ(log_texts(ANDROID_LOG_ERROR), std::vector<std::string>{"ERROR: Could not get usb card info"});
        EXPECT_EQ(host::sleeps(), std::vector<unsigned long long>{c.sleep_us});
        EXPECT_TRUE(host::pcm_calls().empty());
        for (size_t i = 0; i < bytes / 2; ++i) ASSERT_EQ(data[i], 0) << i;
        EXPECT_EQ(data[bytes / 2], 0x5555);  // nothing past the buffer
        // Still in standby, the stream will look for the card again on the next read.
        EXPECT_EQ(stream(in)->standby, 1u);
        close_output(out);
        close_input(in);
    }
}

// A failed open still leaves a handle to close, hence one close call without a working card. The
// read reports its full size anyway and sleeps 20 ms, the length of 320 mono frames at 16000.
TEST_F(in_read_test, a_card_that_will_not_open_is_closed_and_tried_again) {
    audio_stream_in* in = open_on(1, "16000", 16000);
    host::pcm_fail_open("no such device");
    std::vector<int16_t> data;
    EXPECT_EQ(read(in, &data, 640), 640);
    EXPECT_EQ(log_texts(ANDROID_LOG_ERROR), std::vector<std::string>{"cannot open pcm_in driver: no such device"});
    EXPECT_EQ(host::pcm_calls(pcm_op::close).size(), 1u);
    EXPECT_EQ(host::sleeps(), std::vector<unsigned long long>{20000});
    EXPECT_EQ(data[0], 0);
    // Passing null lifts the failure. The open count of 2 below includes the failed attempt, and
    // the sleep count stays at 1 because the second read gets real frames.
    host::pcm_fail_open(nullptr);
    EXPECT_EQ(read(in, &data, 640), 640);
    EXPECT_EQ(host::pcm_calls(pcm_op::open).size(), 2u);
    EXPECT_EQ(host::sleeps().size(), 1u);
    close_input(in);
}

TEST_F(in_read_test, a_failed_direct_read_keeps_the_card_open_and_hands_out_silence) {
    audio_stream_in* in = open_on(1, "16000", 16000);
    // The number picks the card read that fails: the first succeeds, the second returns the error.
    host::pcm_fail_reads(2, -EIO);
    std::vector<int16_t> data;
    EXPECT_EQ(read(in, &data, 640), 640);
    // Sample 5 of the ramp is 10, whereas sample 0 would be 0 even on a good read.
    EXPECT_NE(data[5], 0);
    EXPECT_EQ(read(in, &data, 640), 640);
    for (size_t i = 0; i < 320; ++i) ASSERT_EQ(data[i], 0) << i;
    EXPECT_EQ(host::sleeps(), std::vector<unsigned long long>{20000});
    EXPECT_TRUE(host::pcm_calls(pcm_op::close).empty());
    // Unlike a failed open, a failed read does not send the stream back to standby, so the next
    // read goes to the same open card.
    EXPECT_EQ(stream(in)->standby, 0u);
    close_input(in);
}

// Tracks frames_in, the count of captured frames not yet consumed. It rises only by a refill, when
// it is 0, and falls only by a release.
TEST_F(in_read_test, the_provider_hands_out_one_period_at_a_time) {
    audio_stream_in* in = open_on(2, "48000", 16000);
    usb_stream_in* s = stream(in);
    std::vector<int16_t> data;
    EXPECT_EQ(read(in, &data, 3), 3);  // less than a frame: starts the card, converts nothing
    EXPECT_TRUE(host::pcm_calls(pcm_op::read).empty());
    ASSERT_EQ(s->frames_in, 0u);

    resampler_buffer b;
    // Empty: one refill of exactly one period, then fewer frames than remain.
    EXPECT_EQ(ask(in, 100, &b), 0);
    EXPECT_EQ(host::pcm_calls(pcm_op::read).size(), 1u);
    EXPECT_EQ(host::pcm_calls(pcm_op::read)[0].bytes, 1024u * 4);
    EXPECT_EQ(b.frame_count, 100u);
    // The provider lends a pointer into the stream's own capture buffer instead of copying.
    EXPECT_EQ(b.i16, s->buffer);
    EXPECT_EQ(s->frames_in, 1024u);  // handing out consumes nothing
    give_back(in, &b);
    EXPECT_EQ(s->frames_in, 924u);

    // More than remain: only the rest, from the first unconsumed frame.
    EXPECT_EQ(ask(in, 5000, &b), 0);
    EXPECT_EQ(b.frame_count, 924u);
    // The position follows from the count: 1024 - 924 = 100 frames are used up, times 2 samples a
    // frame.
    EXPECT_EQ(b.i16, s->buffer + 100 * 2);
    EXPECT_EQ(b.i16[0], ramp(100, 0));
    EXPECT_EQ(host::pcm_calls(pcm_op::read).size(), 1u);
    give_back(in, &b);
    EXPECT_EQ(s->frames_in, 0u);

    // Exactly all of the next period.
    EXPECT_EQ(ask(in, 1024, &b), 0);
    EXPECT_EQ(b.frame_count, 1024u);
    EXPECT_EQ(b.i16[0], ramp(1024, 0));
    EXPECT_EQ(host::pcm_calls(pcm_op::read).size(), 2u);
    give_back(in, &b);

    // The provider refuses what is missing.
    resampler_buffer_provider* p = &s->buf_provider;
    EXPECT_EQ(p->get_next_buffer(nullptr, &b), -22);
    EXPECT_EQ(p->get_next_buffer(p, nullptr), -22);
    // Null releases must be harmless. The count is already 0, so subtracting anything would wrap
    // the unsigned value.
    p->release_buffer(nullptr, &b);
    p->release_buffer(p, nullptr);
    EXPECT_EQ(s->frames_in, 0u);
    close_input(in);
}

// No read has come before the ask, so the card is not open yet.
TEST_F(in_read_test, without_a_pcm_the_provider_answers_no_device) {
    audio_stream_in* in = open_on(1, "48000", 16000);
    resampler_buffer b;
    // A pointer that is not null shows that the provider itself clears it on failure.
    b.raw = &b;
    EXPECT_EQ(ask(in, 10, &b), -19);
    EXPECT_EQ(b.raw, nullptr);
    EXPECT_EQ(b.frame_count, 0u);
    // The converter stands between provider and read, so the error is also kept in the stream,
    // where the read can find it.
    EXPECT_EQ(stream(in)->read_status, -19);
    close_input(in);
}

TEST_F(in_read_test, a_failed_refill_ends_the_read_with_silence_after_the_good_frames) {
    audio_stream_in* in = open_on(1, "48000", 16000);
    // A constant level replaces the ramp, so a zero in the result can only mean silence or the
    // converter's edge.
    host::pcm_capture([](uint64_t, unsigned) -> int16_t { return 1000; });
    host::pcm_fail_reads(3, -EPIPE);
    std::vector<int16_t> data;
    // 1000 frames at 16000 need about 3000 card frames: three refills, the third fails.
    EXPECT_EQ(read(in, &data, 2000), 2000);
    EXPECT_EQ(host::pcm_calls(pcm_op::read).size(), 3u);
    EXPECT_EQ(stream(in)->read_status, -EPIPE);
    EXPECT_EQ(log_texts(ANDROID_LOG_ERROR), std::vector<std::string>{"get_next_buffer() pcm_read error -32"});
    // The sleep covers the whole read, 1000 frames at 16000, not just the part that was lost.
    EXPECT_EQ(host::sleeps(), std::vector<unsigned long long>{62500});
    // Frames made from the two good periods stay; everything after them is
    // silence, and nothing of what the buffer held before is left.
    size_t last = 0;
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_NE(data[i], 0x5555) << i;
        if (data[i] != 0) last = i;
    }
    // Two good periods are 2048 card frames, and a third of that is about 682 output frames, so
    // the audio has to end between 600 and 700.
    EXPECT_GT(last, 600u);
    EXPECT_LT(last, 700u);
    // Halfway through the good part the converter has settled, and the level must come through
    // unchanged.
    EXPECT_NEAR(data[last / 2], 1000, 2);
    close_input(in);
}

// A byte count that is not whole frames: the frames are audio, the part of a
// frame after them silence, whichever way the read goes.
TEST_F(in_read_test, the_part_of_a_frame_at_the_end_of_a_read_is_silence) {
    struct part_case {
        const char* card;
        uint32_t rate;
    };
    // The first card goes through the converter, the second is read at its own rate but narrowed
    // from four 32-bit channels to a 16-bit pair.
    for (const part_case& c : {part_case{"Capture:\n  Channels: 2\n  Rates: 48000\n", 16000},
                               part_case{"Capture:\n  Format: S32_LE\n  Channels: 4\n  Rates: 48000\n", 48000}}) {
        SCOPED_TRACE(c.card);
        proc.stream0(1, c.card);
        audio_stream_in* in = open_input(c.rate);
        std::vector<uint8_t> data(2240, 0xAB);
        // 2239 bytes are 559 stereo frames, 2236 bytes, plus 3 bytes of a frame that cannot be
        // filled with audio.
        ASSERT_EQ(in->read(in, data.data(), 2239), 2239);
        EXPECT_EQ(data[2236], 0);
        EXPECT_EQ(data[2237], 0);
        EXPECT_EQ(data[2238], 0);
        EXPECT_EQ(data[2239], 0xAB) << "written past the read";
        // Bytes that are neither 0 nor the fill prove that the whole frames hold captured audio.
        EXPECT_TRUE(std::any_of(data.begin(), data.begin() + 2236, [](uint8_t b) { return b != 0 && b != 0xAB; }));
        close_input(in);
    }
}

TEST_F(in_read_test, unconsumed_frames_survive_standby) {
    audio_stream_in* in = open_on(1, "48000", 16000);
    std::vector<int16_t> data;
    EXPECT_EQ(read(in, &data, 200), 200);  // 100 frames: about 300 card frames of a period
    // What remains depends on how far ahead the converter reads, so the test keeps the number and
    // checks only its range.
    const uint32_t left = stream(in)->frames_in;
    ASSERT_GT(left, 0u);
    ASSERT_LT(left, 1024u);
    EXPECT_EQ(in->common.standby(&in->common), 0);
    EXPECT_EQ(in->common.standby(&in->common), 0);  // twice: logs only
    EXPECT_EQ(host::pcm_calls(pcm_op::close).size(), 1u);
    EXPECT_EQ(stream(in)->frames_in, left);

    EXPECT_EQ(read(in, &data, 1), 1);  // restart; less than a frame converts nothing
    resampler_buffer b;
    EXPECT_EQ(ask(in, 2000, &b), 0);
    EXPECT_EQ(b.frame_count, left);
    // The read position is worked out from the count alone, so the buffer's contents and frames_in
    // both have to outlast the close and reopen.
    EXPECT_EQ(b.i16, stream(in)->buffer + (1024 - left));
    EXPECT_EQ(host::pcm_calls(pcm_op::read).size(), 1u);  // no refill for them
    give_back(in, &b);
    close_input(in);
}

TEST_F(in_read_test, a_sine_recorded_at_16000_from_a_48000_card_has_no_gap) {
    audio_stream_in* in = open_on(1, "48000", 16000);
    host::pcm_capture([](uint64_t frame, unsigned) {
        return static_cast<int16_t>(std::lround(0.5 * 32767 * std::sin(2 * M_PI * 997 * frame / 48000.0)));
    });
    std::vector<int16_t> recording;
    // Uneven sizes, down to a single frame of 2 bytes, make reads end at shifting places within
    // the card's periods. A frame lost or repeated at a boundary would break the sine and pull the
    // SINAD down.
    const size_t sizes[] = {640, 2, 1000, 4, 1278, 64, 3000};
    std::vector<int16_t> data;
    for (size_t i = 0; recording.size() < 16000 * 3; ++i) {
        const size_t bytes = sizes[i % 7];
        ASSERT_EQ(read(in, &data, bytes), static_cast<ssize_t>(bytes));
        // The guard sample at the end of data must stay out of the recording, so only bytes / 2
        // samples are added.
        recording.insert(recording.end(), data.begin(), data.begin() + bytes / 2);
    }
    const double sinad = sinad_db(recording, 1, 0, 997, 16000, 1000);
    // 0 dB means the recorded sine keeps the 0.5 amplitude it was captured with.
    const double level = 20 * std::log10(sine_amplitude(recording, 1, 0, 997, 16000, 1000) / 0.5);
    std::printf("997 Hz recorded at 16000 from a 48000 Hz card: SINAD %.1f dB, level %+.4f dB\n", sinad, level);
    RecordProperty("sinad_db", std::to_string(sinad));
    EXPECT_GT(sinad, 85.0);
    EXPECT_NEAR(level, 0.0, 0.05);
    EXPECT_TRUE(host::sleeps().empty());
    close_input(in);
}

}  // namespace
}  // namespace korvane_test
