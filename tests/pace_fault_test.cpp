// A running playback stream whose card fails keeps its pace: each write that
// reaches no card sleeps for its audio's length, as a write that cannot start does.
#include <cerrno>

#include "tests/support/module_fixture.h"

namespace korvane_test {
namespace {

class pace_fault_test : public module_test {
  protected:
    audio_stream_out* running() {
        proc.stream0(1, "Playback:\n  Channels: 2\n  Rates: 48000\n");
        audio_stream_out* out = open_output();
        route(out, 1, 0);
        EXPECT_EQ(write_silence(out, 3776), 3776);
        host::sleep_reset();
        return out;
    }
};

TEST_F(pace_fault_test, writes_that_fail_on_a_running_stream_keep_the_pace) {
    for (bool unplug : {false, true}) {
        SCOPED_TRACE(unplug ? "card unplugged" : "pcm_write failing from the 2nd on");
        host::pcm_reset();
        audio_stream_out* out = running();
        if (unplug) host::pcm_unplug(true);
        else host::pcm_fail_writes(2, -EIO);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(write_silence(out, 3776), 3776);
        // Otherwise the service's thread spins, writing as fast as it can.
        EXPECT_EQ(host::sleeps(), std::vector<unsigned long long>(3, 21405));
        close_output(out);
    }
}

}  // namespace
}  // namespace korvane_test
