// Faults from below: every allocation the module makes failing in turn, the card
// failing or unplugged mid-stream, and the kernel's files changing between calls.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "tests/support/alloc_counter.h"
#include "tests/support/module_fixture.h"

namespace korvane_test {
namespace {

using host::pcm_op;

// Checks that a stream's caller is shielded from trouble below it: write() and read() must still
// return the full byte count, and a sleep as long as the audio replaces the pace the card would
// have set. Playback starts at the first write after opening or standby, so tests place a fault or
// a new card description just before such a call. Host-side records of opens, sleeps and played
// samples, with counts of live blocks and converters, then show what the module did. Several tests
// reset those records midway so that only the later calls are judged.
constexpr size_t kWriteBytes = 3776;
// Playback here runs at 48000 Hz, so a 44100 Hz stream needs a converter. Capture is mono at 48000
// Hz, so reads at 48000 need none and reads at 16000 do.
const char* const kCard = "Playback:\n  Channels: 2\n  Rates: 48000\nCapture:\n  Channels: 1\n  Rates: 48000\n";
const char* const kLayoutCard = "Playback:\n  Format: S32_LE\n  Channels: 6\n  Rates: 48000\n"
                                "Capture:\n  Format: S24_3LE\n  Channels: 4\n  Rates: 48000\n";
const char* const kCard44100 = "Playback:\n  Channels: 2\n  Rates: 44100\nCapture:\n  Channels: 2\n  Rates: 44100\n";

// Values stay within 1 to 30000 and are never zero, so a zero sample cannot have come from the
// capture signal. Frame 14999, channel 1 gives 30000, and frame 15000, channel 0 wraps back to 1.
int16_t ramp(uint64_t frame, unsigned channel) { return static_cast<int16_t>(1 + (frame * 2 + channel) % 30000); }

class fault_test : public module_test {
  protected:
    void SetUp() override {
        module_test::SetUp();
        proc.usb_audio_info("1\n");
        proc.stream0(1, kCard);
        host::pcm_capture(ramp);
    }
    // Disarms the allocation hook before the base teardown, so a test that stopped early cannot
    // make the cleanup itself run out of memory.
    void TearDown() override {
        module_allocations::fail_nth(0);
        module_test::TearDown();
    }
    audio_stream_out* routed_output() {
        audio_stream_out* out = open_output();
        route(out, 1, 0);
        return out;
    }
    // Sends 3776 bytes, which is 944 stereo frames of 16 bits. At 44100 Hz they last 21405.9
    // microseconds, hence the 21405 expected wherever a failed write has to sleep.
    static ssize_t write(audio_stream_out* out) {
        std::vector<int16_t> data(kWriteBytes / 2, 1000);
        return out->write(out, data.data(), kWriteBytes);
    }
    // A read's samples; all zero when the card gave nothing.
    static std::vector<int16_t> read(audio_stream_in* in, size_t bytes) {
        // The filler is non-zero, so samples the module leaves untouched make silent() false.
        // Zeros in the result were therefore written by the module.
        std::vector<int16_t> data(bytes / 2, 0x5555);
        EXPECT_EQ(in->read(in, data.data(), bytes), static_cast<ssize_t>(bytes));
        return data;
    }
    static bool silent(const std::vector<int16_t>& samples) {
        for (int16_t s : samples)
            if (s != 0) return false;
        return true;
    }
    static size_t played() { return host::pcm_played().size(); }
};

// --- allocations -------------------------------------------------------------

// One operation the module allocates in: made() sets up with nothing failing,
// act() runs with the hook armed and checks its outcome (module_allocations::
// failed() tells which), undo() closes what is left.
struct alloc_case {
    const char* name;
    // made and undo may be null and are then skipped; act is called unconditionally and must be
    // set.
    std::function<void()> made;
    std::function<void()> act;
    std::function<void()> undo;
};

// Runs each case with its nth allocation failing, for n = 1, 2, ... until a run
// makes fewer than n. Every run must leave no block of the module and no
// converter behind, and the clean run after each failure must succeed.
void fail_each_allocation(const alloc_case& c) {
    // With three allocations, n = 1, 2 and 3 each get a failing and a clean run. At n = 4 the
    // armed failure is never reached, so the loop ends and reports n - 1 = 3.
    long n = 1;
    for (;; ++n) {
        SCOPED_TRACE(std::string(c.name) + ", allocation " + std::to_string(n) + " failing");
        for (bool failing : {true, false}) {
            // The host records are cleared for each run, so an act that expects exactly one sleep
            // or no open sees only its own calls.
            host::pcm_reset();
            host::sleep_reset();
            host::pcm_capture(ramp);
            converter_spy::reset();
            // Counting starts before made(), so the blocks it allocates must also be released by
            // undo(). The failure is armed only after made(), which keeps the setup out of the
            // numbering.
            module_allocations::start();
            if (c.made) c.made();
            module_allocations::fail_nth(failing ? n : 0);
            c.act();
            // The outcome is saved first and the hook disarmed before undo(), so that closing
            // cannot be hit by the failure.
            const bool failed = module_allocations::failed();
            module_allocations::fail_nth(0);
            if (c.undo) c.undo();
            EXPECT_EQ(module_allocations::live_blocks(), 0) << (failing ? "failed run" : "clean run");
            EXPECT_EQ(converter_spy::live(), 0);
            if (failing && !failed) {
                std::printf("allocation faults: %s: %ld allocations, each failed in turn\n", c.name, n - 1);
                // Without this, a hook that catches nothing would end the loop at n = 1 and pass
                // without testing a single failure.
                EXPECT_GT(n, 1) << "the hook saw no allocation";
                return;
            }
        }
    }
}

TEST_F(fault_test, every_allocation_failing_in_turn_reports_its_error_and_leaks_nothing) {
    // These are captured by reference and carry a stream from act() to undo(), so they must
    // outlive the cases, which run only at the end of this test.
    audio_stream_out* out = nullptr;
    audio_stream_in* in = nullptr;
    int in_status = 0;
    std::vector<alloc_case> cases;
    cases.push_back({"device open", nullptr,
                     [&] {
                         hw_device_t* common = nullptr;
                         const int status = module->methods->open(module, AUDIO_HARDWARE_INTERFACE, &common);
                         if (module_allocations::failed()) {
                             EXPECT_EQ(status, -ENOMEM);
                             EXPECT_EQ(common, nullptr);
                         } else if (status == 0) {
                             common->close(common);
                         }
                     },
                     nullptr});
    cases.push_back({"output stream open", nullptr,
                     [&] {
                         int format = 0;
                         uint32_t channels = 0, rate = 0;
                         // undo() closes the stream but leaves the pointer set. Clearing it here
                         // keeps a failed open from leading undo() to close the previous run's
                         // stream again.
                         out = nullptr;
                         const int status = dev->open_output_stream(dev, AUDIO_DEVICE_OUT_USB_DEVICE, &format,
                                                                    &channels, &rate, &out);
                         EXPECT_EQ(status, module_allocations::failed() ? -ENOMEM : 0);
                         if (module_allocations::failed()) { EXPECT_EQ(out, nullptr); }
                     },
                     [&] {
                         if (out != nullptr) close_output(out);
                     }});
    // The lambda keeps rate by value because it runs after this loop has ended; the streams and
    // status stay references.
    for (uint32_t rate : {16000u, 48000u}) {
        cases.push_back({rate == 16000 ? "input stream open, converting 48000 to 16000"
                                       : "input stream open at the card's rate",
                         nullptr,
                         [&, rate] {
                             in = open_input(rate, &in_status);
                             EXPECT_EQ(in_status, module_allocations::failed() ? -ENOMEM : 0);
                             if (module_allocations::failed()) { EXPECT_EQ(in, nullptr); }
                             // The hook is still armed here, so memory first allocated during a
                             // read is failed in its turn too. The read must return its full
                             // length even then.
                             if (in != nullptr) read(in, 640);
                         },
                         [&] {
                             if (in != nullptr) close_input(in);
                             in = nullptr;
                         }});
    }
    cases.push_back({"input stream open, converting from the card's own layout",
                     [&] { proc.stream0(1, kLayoutCard); },
                     [&] {
                         in = open_input(16000, &in_status);
                         EXPECT_EQ(in_status, module_allocations::failed() ? -ENOMEM : 0);
                         // Any stream that did open must deliver sound from four channels of
                         // packed 24-bit samples at 48000 Hz, brought down to 16000 Hz.
                         if (in != nullptr) { EXPECT_FALSE(silent(read(in, 640))); }
                     },
                     [&] {
                         if (in != nullptr) close_input(in);
                         in = nullptr;
                         proc.stream0(1, kCard);
                     }});
    for (const char* card : {kCard, kCard44100, kLayoutCard}) {
        // Compares addresses, not text, which works because the loop takes its values from these
        // same constants.
        const char* name = card == kCard       ? "playback start, converting 44100 to 48000"
                           : card == kCard44100 ? "playback start at 44100"
                                                : "playback start, converting into the card's own layout";
        cases.push_back({name,
                         [&, card] {
                             proc.stream0(1, card);
                             // Opening and routing happen before the hook is armed, so the
                             // failures fall on the start that the write triggers.
                             out = routed_output();
                         },
                         [&] {
                             // The full count is returned even when the start fails, so the caller
                             // learns of the failure only through the sleep and the missing audio.
                             EXPECT_EQ(write(out), static_cast<ssize_t>(kWriteBytes));
                             if (module_allocations::failed()) {
                                 // The start failed: paced, and nothing was opened or is left open.
                                 EXPECT_PACED(host::sleeps(), (std::vector<unsigned long long>{21405}));
                                 EXPECT_TRUE(host::pcm_calls(pcm_op::open).empty());
                             } else {
                                 EXPECT_GT(played(), 0u);
                             }
                         },
                         [&] { close_output(out); }});
    }
    for (const alloc_case& c : cases) fail_each_allocation(c);
}

// The streams' parameter texts: calloc is the slot's last call, so its caller is
// the slot's caller; failed as the very next allocation instead.
TEST_F(fault_test, a_parameter_text_that_cannot_be_allocated_is_null) {
    audio_stream_out* out = routed_output();
    audio_stream_in* in = open_input(48000);
    audio_stream* streams[] = {&out->common, &in->common};
    for (audio_stream* s : streams) {
        module_allocations::fail_next();
        char* text = s->get_parameters(s, "card");
        EXPECT_TRUE(module_allocations::failed());
        EXPECT_EQ(text, nullptr);
        // The second call shows that the failure left nothing behind in the stream. Its result is
        // an empty string, not null, and belongs to the caller, who releases it with free().
        text = s->get_parameters(s, "card");
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "");
        free(text);
    }
    close_output(out);
    close_input(in);
}

// --- the card ----------------------------------------------------------------

TEST_F(fault_test, a_card_that_will_not_open_paces_both_directions_until_it_does) {
    audio_stream_out* out = routed_output();
    audio_stream_in* in = open_input(48000);
    host::pcm_fail_open("cannot open device '/dev/snd/pcmC1D0p': Device or resource busy");
    EXPECT_EQ(write(out), static_cast<ssize_t>(kWriteBytes));
    EXPECT_TRUE(silent(read(in, 1920)));
    // The read's 1920 bytes are 960 mono samples, which last 20000 microseconds at 48000 Hz. The
    // write comes first, so its 21405 stands first.
    EXPECT_PACED(host::sleeps(), (std::vector<unsigned long long>{21405, 20000}));

    // No standby is called in between: the next write and read must retry the open by themselves.
    // With the card running, the module adds no sleep of its own.
    host::pcm_fail_open(nullptr);
    host::sleep_reset();
    EXPECT_EQ(write(out), static_cast<ssize_t>(kWriteBytes));
    EXPECT_FALSE(silent(read(in, 1920)));
    EXPECT_GT(played(), 0u);
    EXPECT_TRUE(host::sleeps().empty());
    close_output(out);
    close_input(in);
}

TEST_F(fault_test, reads_failing_from_the_nth_on_are_paced_and_recover_without_standby) {
    for (uint32_t rate : {48000u, 16000u}) {  // straight from the card; through the converter
        SCOPED_TRACE(rate);
        host::pcm_reset();
        host::pcm_capture(ramp);
        host::sleep_reset();
        // Gives 1920 bytes at 48000 Hz and 640 at 16000 Hz, so both rounds expect the same sleep
        // of 20000 microseconds.
        const size_t bytes = rate / 50 * 2;  // 20 ms of mono
        audio_stream_in* in = open_input(rate);
        EXPECT_FALSE(silent(read(in, bytes)));
        host::pcm_fail_reads(2, -EIO);
        for (int i = 0; i < 3; ++i) read(in, bytes);
        EXPECT_EQ(host::sleeps(), std::vector<unsigned long long>(3, 20000));

        host::pcm_fail_reads(0, 0);
        host::sleep_reset();
        EXPECT_FALSE(silent(read(in, bytes)));
        EXPECT_TRUE(host::sleeps().empty());
        // A single open over the whole round means the reads recovered on the handle they already
        // had.
        EXPECT_EQ(host::pcm_calls(pcm_op::open).size(), 1u);
        close_input(in);
    }
}

TEST_F(fault_test, an_unplugged_card_is_survived_and_used_again_after_standby_once_back) {
    audio_stream_out* out = routed_output();
    audio_stream_in* in = open_input(16000);
    EXPECT_EQ(write(out), static_cast<ssize_t>(kWriteBytes));
    EXPECT_FALSE(silent(read(in, 640)));
    // The played samples are not reset in this test, so this count is what shows later that new
    // audio arrived after the card came back.
    const size_t before = played();

    host::pcm_unplug(true);
    host::sleep_reset();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(write(out), static_cast<ssize_t>(kWriteBytes));
        read(in, 640);
    }
    // Reads keep their pace; silence stands where no audio came.
    std::vector<unsigned long long> capture_sleeps;
    // Writes to the unplugged card may have slept as well. A write's pace is 21405, so picking out
    // 20000 leaves just the reads.
    for (unsigned long long us : host::sleeps())
        if (us == 20000) capture_sleeps.push_back(us);
    EXPECT_EQ(capture_sleeps.size(), 3u);
    // Silence is asked of this fourth read; the three in the loop are held only to their length
    // and pace.
    EXPECT_TRUE(silent(read(in, 640)));

    // A start while unplugged fails and paces.
    out->common.standby(&out->common);
    in->common.standby(&in->common);
    host::sleep_reset();
    EXPECT_EQ(write(out), static_cast<ssize_t>(kWriteBytes));
    EXPECT_TRUE(silent(read(in, 640)));
    EXPECT_PACED(host::sleeps(), (std::vector<unsigned long long>{21405, 20000}));

    // Back: the dead handles are left at the next standby, and both directions go on.
    host::pcm_unplug(false);
    out->common.standby(&out->common);
    in->common.standby(&in->common);
    host::sleep_reset();
    EXPECT_EQ(write(out), static_cast<ssize_t>(kWriteBytes));
    EXPECT_FALSE(silent(read(in, 640)));
    EXPECT_GT(played(), before);
    EXPECT_TRUE(host::sleeps().empty());
    close_output(out);
    close_input(in);
    // Both streams must be closed before this comparison. Equal counts then show that handles from
    // before the unplugging were closed too.
    EXPECT_EQ(host::pcm_calls(pcm_op::open).size(), host::pcm_calls(pcm_op::close).size());
}

// --- the kernel's files ----------------------------------------------------------

TEST_F(fault_test, a_stream_description_replaced_or_removed_between_starts) {
    audio_stream_out* out = routed_output();
    EXPECT_EQ(write(out), static_cast<ssize_t>(kWriteBytes));
    EXPECT_EQ(host::pcm_calls(pcm_op::open).back().config.rate, 48000u);
    EXPECT_EQ(converter_spy::live(), 1);
    // Standby ends the running playback, so the next write starts afresh and reads the description
    // put in place below.
    out->common.standby(&out->common);

    proc.stream0(1, kCard44100);
    EXPECT_EQ(write(out), static_cast<ssize_t>(kWriteBytes));
    EXPECT_EQ(host::pcm_calls(pcm_op::open).back().config.rate, 44100u);
    // Stream and card now both run at 44100 Hz, so the converter from the first start must be gone
    // and no new one made.
    EXPECT_EQ(converter_spy::live(), 0);
    out->common.standby(&out->common);

    proc.remove_stream0(1);
    host::sleep_reset();
    clear_logs();
    EXPECT_EQ(write(out), static_cast<ssize_t>(kWriteBytes));
    // Still the two opens from before: without a description the start gives up before it reaches
    // the card.
    EXPECT_EQ(host::pcm_calls(pcm_op::open).size(), 2u);
    EXPECT_PACED(host::sleeps(), (std::vector<unsigned long long>{21405}));
    const std::vector<std::string> errors = log_texts(ANDROID_LOG_ERROR);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "ERROR: Could not get playback capabilities from usb device");

    proc.stream0(1, kCard);
    // The failed start needs no standby to clear it; this write tries again and finds the
    // description.
    EXPECT_EQ(write(out), static_cast<ssize_t>(kWriteBytes));
    EXPECT_EQ(host::pcm_calls(pcm_op::open).back().config.rate, 48000u);
    close_output(out);
}

TEST_F(fault_test, a_card_number_file_that_is_a_directory_empty_or_garbage) {
    struct card_file {
        const char* what;
        const char* text;  // nullptr: a directory in the file's place
        bool opens;        // on card 0, the number atoi gives an unreadable text
    };
    // atoi stops at the first character that cannot belong to a number, so "zz9" yields 0 and
    // selects card 0, while "-3" yields a negative number and is refused.
    const card_file cases[] = {
        {"a directory", nullptr, false},
        {"empty", "", true},
        {"garbage", "zz9\n", true},
        {"binary", "\xff\xfe\x01\x80", true},
        {"a negative number", "-3\n", false},
        {"a number past 32 bits", "99999999999999999999\n", false},
    };
    // Card 0 needs a description for the unreadable texts to open it. Card 1 keeps the one from
    // SetUp, so the check of the opened card's number can tell the two apart.
    proc.stream0(0, kCard);
    const std::string file = proc.dir() + "/usb_audio_info";
    for (const card_file& c : cases) {
        SCOPED_TRACE(c.what);
        // unlink removes a file and rmdir an empty directory. Calling both clears whichever the
        // previous round left, and the one that does not apply fails harmlessly.
        unlink(file.c_str());
        rmdir(file.c_str());
        if (c.text == nullptr) ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
        else proc.usb_audio_info(c.text);
        host::pcm_reset();
        module_allocations::start();
        // 1 is neither success nor a negative error, so an open that never reports a status fails
        // in both branches.
        int status = 1;
        audio_stream_in* in = open_input(48000, &status);
        if (c.opens) {
            ASSERT_EQ(status, 0);
            read(in, 1920);
            EXPECT_EQ(host::pcm_calls(pcm_op::open).at(0).card, 0u);
            close_input(in);
        } else {
            EXPECT_LT(status, 0);
            EXPECT_EQ(in, nullptr);
        }
        EXPECT_EQ(module_allocations::live_blocks(), 0);
    }
    // And a good file again works.
    rmdir(file.c_str());
    proc.usb_audio_info("1\n");
    audio_stream_in* in = open_input(48000);
    ASSERT_NE(in, nullptr);
    close_input(in);
}

}  // namespace
}  // namespace korvane_test
