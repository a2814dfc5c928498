// The PCM double and its simulated card, as the module relies on them: failed
// opens and writes on demand, what reached the card per handle, the WAV it keeps,
// real-time writes with their underruns, the loop cable from playback to
// capture, and the card's sample formats and the layouts it offers.
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/pcm_backend.h"
#include "host/pcm_control.h"
#include "host/sleep_control.h"
#include "platform/pcm.h"
#include "tests/support/temp_dir.h"

namespace {

using clock_type = std::chrono::steady_clock;
using korvane_test::temp_dir;

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
    return v;
}

uint16_t le16(const std::string& bytes, size_t at) {
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

pcm_config card_config(uint32_t rate, uint32_t channels, uint32_t period = 256,
                       uint32_t periods = 4) {
    pcm_config config{};
    config.channels = channels;
    config.rate = rate;
    config.period_size = period;
    config.period_count = periods;
    config.format = PCM_FORMAT_S16_LE;
    return config;
}

std::vector<int16_t> ramp(size_t samples, int16_t from) {
    std::vector<int16_t> v(samples);
    for (size_t i = 0; i < samples; ++i) v[i] = int16_t(from + int(i));
    return v;
}

int write_samples(pcm* p, const std::vector<int16_t>& samples) {
    return pcm_write(p, samples.data(), unsigned(samples.size() * sizeof(int16_t)));
}

class Pcm : public ::testing::Test {
protected:
    void SetUp() override { host::pcm_reset(); }
    void TearDown() override { host::pcm_reset(); }
};

TEST_F(Pcm, FailedOpensAreDistinctNotReadyAndReachNoCard) {
    host::pcm_fail_open("cannot open device /dev/snd/pcmC1D0p");
    pcm_config config = card_config(48000, 2);
    pcm* a = pcm_open(1, 0, PCM_OUT, &config);
    pcm* b = pcm_open(1, 0, PCM_OUT, &config);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    for (pcm* p : {a, b}) {
        EXPECT_EQ(pcm_is_ready(p), 0);
        EXPECT_STREQ(pcm_get_error(p), "cannot open device /dev/snd/pcmC1D0p");
        EXPECT_LT(write_samples(p, ramp(4, 0)), 0);
        int16_t in[4] = {};
        EXPECT_LT(pcm_read(p, in, sizeof in), 0);
    }
    EXPECT_TRUE(host::pcm_played().empty());
    EXPECT_EQ(pcm_close(a), 0);
    EXPECT_EQ(pcm_close(b), 0);

    host::pcm_fail_open(nullptr);
    pcm* good = pcm_open(1, 0, PCM_OUT, &config);
    EXPECT_NE(pcm_is_ready(good), 0);
    EXPECT_EQ(write_samples(good, ramp(4, 0)), 0);
    pcm_close(good);
}

TEST_F(Pcm, RefusesBadConfigsAndHandlesCleanly) {
    pcm_config no_channels = card_config(48000, 0);
    pcm_config no_buffer = card_config(48000, 2, 0, 4);
    pcm_config other_format = card_config(48000, 2);
    other_format.format = pcm_format(9);  // past the last code platform/pcm.h names
    for (pcm_config* config : {static_cast<pcm_config*>(nullptr), &no_channels, &no_buffer,
                               &other_format}) {
        pcm* p = pcm_open(0, 0, PCM_OUT, config);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(pcm_is_ready(p), 0);
        EXPECT_STRNE(pcm_get_error(p), "");
        EXPECT_EQ(pcm_close(p), 0);
    }
    EXPECT_EQ(pcm_is_ready(nullptr), 0);
    EXPECT_NE(pcm_get_error(nullptr), nullptr);
    EXPECT_EQ(write_samples(nullptr, ramp(2, 0)), -EINVAL);
    EXPECT_EQ(pcm_read(nullptr, nullptr, 0), -EINVAL);
    EXPECT_EQ(pcm_close(nullptr), -EINVAL);

    // A handle the module kept across pcm_reset is refused, not used.
    pcm_config config = card_config(48000, 2);
    pcm* kept = pcm_open(0, 0, PCM_OUT, &config);
    host::pcm_reset();
    EXPECT_EQ(pcm_is_ready(kept), 0);
    EXPECT_EQ(write_samples(kept, ramp(2, 0)), -EBADF);
    EXPECT_EQ(pcm_close(kept), -EBADF);
}

TEST_F(Pcm, WritesFailFromTheNthOnAndReachNoCard) {
    pcm_config config = card_config(48000, 1);
    pcm* p = pcm_open(1, 0, PCM_OUT, &config);
    host::pcm_fail_writes(3, -EIO);
    const std::vector<int> expected = {0, 0, -EIO, -EIO};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(write_samples(p, ramp(2, int16_t(10 * i))), expected[i]) << "write " << i + 1;
    }
    EXPECT_EQ(host::pcm_played(0), (std::vector<int16_t>{0, 1, 10, 11}));
    EXPECT_STRNE(pcm_get_error(p), "");
    const auto writes = host::pcm_calls(host::pcm_op::write);
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[2].result, -EIO);
    EXPECT_EQ(writes[2].bytes, 4u);
    host::pcm_fail_writes(0, 0);
    EXPECT_EQ(write_samples(p, ramp(2, 50)), 0);
    pcm_close(p);
}

TEST_F(Pcm, KeepsPlayedDataPerHandleInOrder) {
    pcm_config stereo = card_config(48000, 2);
    pcm_config capture = card_config(16000, 1);
    pcm* a = pcm_open(1, 0, PCM_OUT, &stereo);
    pcm* in = pcm_open(1, 0, PCM_IN, &capture);
    pcm* b = pcm_open(2, 3, PCM_OUT, &stereo);
    EXPECT_EQ(write_samples(a, ramp(4, 100)), 0);
    EXPECT_EQ(write_samples(b, ramp(2, 200)), 0);
    EXPECT_EQ(write_samples(a, ramp(2, 300)), 0);
    EXPECT_EQ(pcm_write(a, ramp(3, 0).data(), 6), -EINVAL) << "1.5 stereo frames";
    EXPECT_EQ(write_samples(in, ramp(2, 0)), -EINVAL) << "a capture handle";
    EXPECT_EQ(pcm_write(a, nullptr, 0), 0);

    EXPECT_EQ(host::pcm_played(0), (std::vector<int16_t>{100, 101, 102, 103, 300, 301}));
    EXPECT_EQ(host::pcm_played(2), (std::vector<int16_t>{200, 201}));
    EXPECT_EQ(host::pcm_played(),
              (std::vector<int16_t>{100, 101, 102, 103, 200, 201, 300, 301}));

    std::vector<int16_t> heard(8, 0x5555);
    EXPECT_EQ(pcm_read(in, heard.data(), 16), 0);
    EXPECT_EQ(heard, std::vector<int16_t>(8, 0));
    EXPECT_EQ(pcm_read(a, heard.data(), 16), -EINVAL) << "a playback handle";

    const auto opens = host::pcm_calls(host::pcm_op::open);
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_EQ(opens[2].handle, 2);
    EXPECT_EQ(opens[2].card, 2u);
    EXPECT_EQ(opens[2].device, 3u);
    EXPECT_EQ(opens[1].flags, PCM_IN);
    EXPECT_EQ(opens[1].config.rate, 16000u);
    for (pcm* p : {a, in, b}) EXPECT_EQ(pcm_close(p), 0);
    EXPECT_EQ(host::pcm_played(0).size(), 6u) << "kept after close";
}

TEST_F(Pcm, WavHoldsEverythingPlayedWithItsFormat) {
    temp_dir dir;
    const std::string path = dir.path() + "/out.wav";
    host::pcm_wav(path.c_str());
    pcm_config mono = card_config(44100, 1);
    pcm_config stereo = card_config(48000, 2);
    // A stream reopened after standby goes on in the same file; another format
    // stays out of it.
    pcm* first = pcm_open(1, 0, PCM_OUT, &mono);
    pcm* other = pcm_open(1, 0, PCM_OUT, &stereo);
    write_samples(first, ramp(100, 0));
    write_samples(other, ramp(8, 0));
    pcm_close(first);
    pcm* again = pcm_open(1, 0, PCM_OUT, &mono);
    write_samples(again, ramp(50, 100));
    pcm_close(again);
    pcm_close(other);

    const std::string wav = file_bytes(path);
    ASSERT_EQ(wav.size(), 44u + 300u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, 4), 36u + 300u);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1u);
    EXPECT_EQ(le16(wav, 22), 1u);
    EXPECT_EQ(le32(wav, 24), 44100u);
    EXPECT_EQ(le32(wav, 28), 44100u * 2);
    EXPECT_EQ(le16(wav, 32), 2u);
    EXPECT_EQ(le16(wav, 34), 16u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(le32(wav, 40), 300u);
    const std::vector<int16_t> expected = ramp(150, 0);
    EXPECT_EQ(std::memcmp(wav.data() + 44, expected.data(), 300), 0);
}

TEST_F(Pcm, RealTimeWritesWaitForRoomAndCountUnderruns) {
    host::sleep_reset();
    host::pcm_real_time(true);
    // 400 ms of buffer: the first write fills it, the next waits one period.
    pcm_config roomy = card_config(48000, 1, 4800, 4);
    pcm* p = pcm_open(1, 0, PCM_OUT, &roomy);
    const auto start = clock_type::now();
    EXPECT_EQ(write_samples(p, std::vector<int16_t>(4800 * 4)), 0);
    EXPECT_EQ(write_samples(p, std::vector<int16_t>(4800)), 0);
    EXPECT_GE(clock_type::now() - start, std::chrono::milliseconds(95));
    EXPECT_EQ(host::pcm_underruns(), 0u);
    EXPECT_TRUE(host::sleeps().empty()) << "the card's waits bypass the usleep seam";
    pcm_close(p);

    // 20 ms of buffer, left to run dry.
    pcm_config small = card_config(48000, 1, 480, 2);
    pcm* q = pcm_open(1, 0, PCM_OUT, &small);
    EXPECT_EQ(write_samples(q, std::vector<int16_t>(480)), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(write_samples(q, std::vector<int16_t>(480)), 0);
    EXPECT_EQ(host::pcm_underruns(), 1u);
    pcm_close(q);
}

// -------- the loop cable

// Each frame played carries its number from 1 on (left) and its negation
// (right), so a captured frame names the played frame it heard.
TEST_F(Pcm, TheLoopBringsBackWhatPlayedItsDelayLaterChannelForChannel) {
    host::pcm_real_time(true);
    host::pcm_loopback(10000000);  // 10 ms
    pcm_config out_config = card_config(48000, 2, 1200, 4);  // 100 ms: the write returns at once
    pcm_config in_config = card_config(48000, 4, 480, 4);    // two channels more than play
    pcm* out = pcm_open(1, 0, PCM_OUT, &out_config);
    pcm* in = pcm_open(1, 0, PCM_IN, &in_config);
    std::vector<int16_t> played(4800 * 2);
    for (int f = 0; f < 4800; ++f) {
        played[size_t(f) * 2] = int16_t(f + 1);
        played[size_t(f) * 2 + 1] = int16_t(-f - 1);
    }
    const auto written = clock_type::now();
    ASSERT_EQ(write_samples(out, played), 0);
    const auto reading = clock_type::now();
    std::vector<int16_t> got(9600 * 4);  // 200 ms: past the last frame played
    ASSERT_EQ(pcm_read(in, got.data(), unsigned(got.size() * sizeof(int16_t))), 0);
    pcm_close(in);
    pcm_close(out);

    size_t first = 0;
    while (first < 9600 && got[first * 4] == 0) ++first;
    ASSERT_LT(first, 9600u) << "nothing came back";
    const int heard = got[first * 4];  // the first played frame heard, from 1
    size_t n = first;
    for (; n < 9600 && got[n * 4] != 0; ++n) {
        ASSERT_EQ(got[n * 4], heard + int(n - first)) << "frame " << n;
        ASSERT_EQ(got[n * 4 + 1], -got[n * 4]) << "frame " << n;
        ASSERT_EQ(got[n * 4 + 2], 0) << "frame " << n;
        ASSERT_EQ(got[n * 4 + 3], 0) << "frame " << n;
    }
    EXPECT_EQ(got[(n - 1) * 4], 4800) << "every frame from the first heard to the last played";
    for (; n < 9600; ++n) ASSERT_EQ(got[n * 4], 0) << "after the card ran dry, frame " << n;
    // Recorded at (reading + first / rate), played at (written + (heard - 1) / rate).
    const double delay_ms = std::chrono::duration<double, std::milli>(reading - written).count() +
                            (double(first) - double(heard - 1)) / 48.0;
    EXPECT_NEAR(delay_ms, 10, 1);
}

// -------- the card's sample formats

using bytes = std::vector<uint8_t>;

// One format's bytes for the left-justified samples full scale, -1, 0 and the
// minimum; a 16-bit -1 laid into it (its low bits 0); and the four as a WAV
// file holds them (little-endian, 8-bit unsigned).
struct format_case {
    pcm_format format;
    bytes card, minus_one_16, wav;
    unsigned wav_bits;
    std::vector<int16_t> top = {INT16_MAX, -1, 0, INT16_MIN};  // the four's top 16 bits
};

void PrintTo(const format_case& c, std::ostream* os) { *os << "format " << int(c.format); }

const std::vector<int32_t> k_wide = {INT32_MAX, -1, 0, INT32_MIN};

class CardFormats : public Pcm, public ::testing::WithParamInterface<format_case> {
protected:
    // A stereo handle of the case's format: two frames are the four samples.
    pcm* open_stereo(unsigned flags) {
        pcm_config config = card_config(48000, 2);
        config.format = GetParam().format;
        return pcm_open(1, 0, flags, &config);
    }
};

TEST_P(CardFormats, PlayedBytesAreKeptAndReadAsTheirTop16Bits) {
    const format_case& c = GetParam();
    pcm* p = open_stereo(PCM_OUT);
    ASSERT_NE(pcm_is_ready(p), 0) << pcm_get_error(p);
    const unsigned frame = unsigned(c.card.size() / 2);
    EXPECT_EQ(pcm_write(p, c.card.data(), frame - 1), -EINVAL) << "part of a frame";
    EXPECT_EQ(pcm_write(p, c.card.data(), unsigned(c.card.size())), 0);
    pcm_close(p);
    EXPECT_EQ(host::pcm_played_bytes(0), c.card);
    EXPECT_EQ(host::pcm_played(0), c.top);
    EXPECT_EQ(host::pcm_played(), c.top);
    EXPECT_EQ(host::pcm_samples_played(), 4u);
}

TEST_P(CardFormats, CaptureLaysTheSignalsTopBitsIntoTheFormat) {
    const format_case& c = GetParam();
    pcm* p = open_stereo(PCM_IN);
    bytes got(c.card.size());
    host::pcm_capture_wide([](uint64_t frame, unsigned channel) { return k_wide[frame * 2 + channel]; });
    ASSERT_EQ(pcm_read(p, got.data(), unsigned(got.size())), 0);
    EXPECT_EQ(got, c.card);

    host::pcm_capture([](uint64_t, unsigned) -> int16_t { return -1; });
    got.assign(c.card.size() / 2, 0x55);  // one frame
    EXPECT_EQ(pcm_read(p, got.data(), unsigned(got.size() - 1)), -EINVAL) << "part of a frame";
    ASSERT_EQ(pcm_read(p, got.data(), unsigned(got.size())), 0);
    bytes expected = c.minus_one_16;
    expected.insert(expected.end(), c.minus_one_16.begin(), c.minus_one_16.end());
    EXPECT_EQ(got, expected);
    pcm_close(p);
}

TEST_P(CardFormats, WavKeepsTheCardsOwnWidth) {
    const format_case& c = GetParam();
    temp_dir dir;
    const std::string path = dir.path() + "/out.wav";
    host::pcm_wav(path.c_str());
    pcm* p = open_stereo(PCM_OUT);
    EXPECT_EQ(pcm_write(p, c.card.data(), unsigned(c.card.size())), 0);
    pcm_close(p);
    const std::string wav = file_bytes(path);
    ASSERT_EQ(wav.size(), 44u + c.wav.size());
    EXPECT_EQ(le16(wav, 22), 2u);
    EXPECT_EQ(le32(wav, 28), 48000u * 2 * c.wav_bits / 8) << "bytes per second";
    EXPECT_EQ(le16(wav, 32), 2 * c.wav_bits / 8) << "block";
    EXPECT_EQ(le16(wav, 34), c.wav_bits);
    EXPECT_EQ(le32(wav, 40), c.wav.size());
    EXPECT_EQ(bytes(wav.begin() + 44, wav.end()), c.wav);
}

INSTANTIATE_TEST_SUITE_P(
    all, CardFormats,
    ::testing::Values(
        format_case{PCM_FORMAT_S16_LE, {0xFF, 0x7F, 0xFF, 0xFF, 0, 0, 0x00, 0x80}, {0xFF, 0xFF},
                    {0xFF, 0x7F, 0xFF, 0xFF, 0, 0, 0x00, 0x80}, 16},
        format_case{PCM_FORMAT_S16_BE, {0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0x80, 0x00}, {0xFF, 0xFF},
                    {0xFF, 0x7F, 0xFF, 0xFF, 0, 0, 0x00, 0x80}, 16},
        format_case{PCM_FORMAT_S8, {0x7F, 0xFF, 0x00, 0x80}, {0xFF}, {0xFF, 0x7F, 0x80, 0x00}, 8,
                    {0x7F00, -256, 0, INT16_MIN}},
        format_case{PCM_FORMAT_S24_3LE,
                    {0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x00, 0x00, 0x80},
                    {0x00, 0xFF, 0xFF},
                    {0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x00, 0x00, 0x80}, 24},
        format_case{PCM_FORMAT_S24_3BE,
                    {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x00, 0x00},
                    {0xFF, 0xFF, 0x00},
                    {0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x00, 0x00, 0x80}, 24},
        format_case{PCM_FORMAT_S24_LE,
                    {0xFF, 0xFF, 0x7F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0xFF},
                    {0x00, 0xFF, 0xFF, 0xFF},
                    {0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x00, 0x00, 0x80}, 24},
        format_case{PCM_FORMAT_S24_BE,
                    {0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0x80, 0x00, 0x00},
                    {0xFF, 0xFF, 0xFF, 0x00},
                    {0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x00, 0x00, 0x80}, 24},
        format_case{PCM_FORMAT_S32_LE,
                    {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x80},
                    {0x00, 0x00, 0xFF, 0xFF},
                    {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x80},
                    32},
        format_case{PCM_FORMAT_S32_BE,
                    {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x80, 0x00, 0x00, 0x00},
                    {0xFF, 0xFF, 0x00, 0x00},
                    {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x80},
                    32}));

// A wide card's frames: a write of 6-channel S32_LE frames is counted in them,
// and the other handle, in S16_LE, goes on in the played order in its own.
TEST_F(Pcm, HandlesOfDifferentFormatsKeepTheirOwnFrames) {
    pcm_config wide = card_config(48000, 6);
    wide.format = PCM_FORMAT_S32_LE;
    pcm_config narrow = card_config(48000, 2);
    pcm* a = pcm_open(1, 0, PCM_OUT, &wide);
    pcm* b = pcm_open(1, 0, PCM_OUT, &narrow);
    std::vector<int32_t> frame(6);
    for (int c = 0; c < 6; ++c) frame[size_t(c)] = (c + 1) << 16 | 0x1234;
    EXPECT_EQ(pcm_write(a, frame.data(), 12), -EINVAL) << "half a frame";
    EXPECT_EQ(pcm_write(a, frame.data(), 24), 0);
    EXPECT_EQ(write_samples(b, ramp(2, 100)), 0);
    EXPECT_EQ(host::pcm_played(), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 100, 101}));
    EXPECT_EQ(host::pcm_samples_played(), 8u);
    pcm_close(a);
    pcm_close(b);
}

// -------- the layouts the card offers

TEST_F(Pcm, TheCardRefusesLayoutsItDoesNotOffer) {
    host::pcm_card_offers(PCM_OUT, {{PCM_FORMAT_S32_LE, 6}, {PCM_FORMAT_S24_3LE, 2}});
    host::pcm_card_offers(PCM_IN, {{PCM_FORMAT_S32_LE, 4}});
    const struct {
        unsigned flags;
        pcm_format format;
        unsigned channels;
        bool ready;
    } opens[] = {
        {PCM_OUT, PCM_FORMAT_S32_LE, 6, true},  {PCM_OUT, PCM_FORMAT_S24_3LE, 2, true},
        {PCM_OUT, PCM_FORMAT_S16_LE, 2, false}, {PCM_OUT, PCM_FORMAT_S32_LE, 2, false},
        {PCM_OUT, PCM_FORMAT_S24_3LE, 6, false}, {PCM_IN, PCM_FORMAT_S32_LE, 4, true},
        {PCM_IN, PCM_FORMAT_S32_LE, 6, false},  {PCM_IN, PCM_FORMAT_S16_LE, 1, false},
    };
    for (const auto& o : opens) {
        SCOPED_TRACE(::testing::Message() << (o.flags == PCM_IN ? "in " : "out ") << int(o.format) << " x "
                                          << o.channels);
        pcm_config config = card_config(48000, o.channels);
        config.format = o.format;
        pcm* p = pcm_open(1, 0, o.flags, &config);
        EXPECT_EQ(pcm_is_ready(p) != 0, o.ready);
        EXPECT_STREQ(pcm_get_error(p), o.ready ? "" : "cannot set hw params: Invalid argument");
        pcm_close(p);
    }
    host::pcm_card_offers(PCM_IN, {});
    pcm_config mono = card_config(48000, 1);
    pcm* in = pcm_open(1, 0, PCM_IN, &mono);
    EXPECT_NE(pcm_is_ready(in), 0) << "an empty list takes anything";
    pcm_close(in);
    host::pcm_reset();
    pcm_config stereo = card_config(48000, 2);
    pcm* out = pcm_open(1, 0, PCM_OUT, &stereo);
    EXPECT_NE(pcm_is_ready(out), 0) << "pcm_reset forgets the offers";
    pcm_close(out);
}

}  // namespace
