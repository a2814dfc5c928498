// A running playback stream whose write does not reach the card keeps its pace:
// each such write sleeps for its audio's length, as a write that cannot start
// does, and the stream stays on its PCM until standby.
#include <cerrno>

#include "tests/support/module_fixture.h"

namespace korvane_test {
namespace {

using host::pcm_op;

struct pace_case {
    const char* name;
    const char* rates;        // the card's playback rates
    size_t bytes;             // the service's chunk at that rate
    void (*before_start)();   // the fault, or nullptr
    void (*after_start)();    // the fault once the first write has started the card
    bool first_plays;         // whether the first write's audio reaches the card
    std::vector<unsigned long long> sleeps;  // of the first write and three more
};

void fail_writes_from_the_second() { host::pcm_fail_writes(2, -EIO); }
void unplug() { host::pcm_unplug(true); }
void converter_takes_nothing() { converter_spy::take_no_input(true); }

class pace_fault_test : public module_test, public ::testing::WithParamInterface<pace_case> {};

TEST_P(pace_fault_test, writes_that_do_not_reach_the_card_keep_the_pace) {
    const pace_case& c = GetParam();
    proc.stream0(1, std::string("Playback:\n  Channels: 2\n  Rates: ") + c.rates + "\n");
    audio_stream_out* out = open_output();
    route(out, 1, 0);
    if (c.before_start != nullptr) c.before_start();
    EXPECT_EQ(write_silence(out, c.bytes), static_cast<ssize_t>(c.bytes));
    if (c.after_start != nullptr) c.after_start();
    const size_t played = host::pcm_played().size();
    EXPECT_EQ(played != 0, c.first_plays);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(write_silence(out, c.bytes), static_cast<ssize_t>(c.bytes));
    // Otherwise the service's thread spins, writing as fast as it can.
    EXPECT_PACED(host::sleeps(), (c.sleeps));
    EXPECT_EQ(host::pcm_played().size(), played);
    EXPECT_EQ(host::pcm_calls(pcm_op::open).size(), 1u);
    EXPECT_TRUE(host::pcm_calls(pcm_op::close).empty());
    // Each write still hands the card what it made, failing or not.
    EXPECT_EQ(host::pcm_calls(pcm_op::write).size(), 4u);
    close_output(out);
}

const unsigned long long k44100 = 23219;  // 4096 bytes at 44100 Hz
const unsigned long long k48000 = 21405;  // 3776 bytes, the chunk at 48000 Hz, at 44100 Hz

const pace_case kCases[] = {
    {"pcm_write_failing_unconverted", "44100", 4096, fail_writes_from_the_second, nullptr, true,
     {k44100, k44100, k44100}},
    {"pcm_write_failing_converted", "48000", 3776, nullptr, fail_writes_from_the_second, true,
     {k48000, k48000, k48000}},
    {"card_unplugged", "48000", 3776, nullptr, unplug, true, {k48000, k48000, k48000}},
    // The frames it leaves never play: the write fails, though no pcm_write did.
    {"converter_takes_no_input", "48000", 3776, converter_takes_nothing, nullptr, false,
     {k48000, k48000, k48000, k48000}},
};

INSTANTIATE_TEST_SUITE_P(faults, pace_fault_test, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<pace_case>& p) { return p.param.name; });

}  // namespace
}  // namespace korvane_test
