// Loads the real module as the audio service does and owns the stand-ins' state
// for one test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/log_control.h"
#include "host/parms_control.h"
#include "host/pcm_control.h"
#include "host/proc_control.h"
#include "host/property_control.h"
#include "host/sleep_control.h"
#include "platform/audio.h"
#include "platform/utils.h"

namespace korvane_test {

// dlopen()s audio.usb.korvane.so once per process and finds HMI in it.
const hw_module_t* load_module();
// Another exported name of the module, or nullptr.
void* module_symbol(const char* name);

// A folder standing in for "/proc/asound", served to the module while it lives.
class proc_asound {
  public:
    proc_asound();
    ~proc_asound();
    proc_asound(const proc_asound&) = delete;
    proc_asound& operator=(const proc_asound&) = delete;

    void stream0(int card, const std::string& text);
    // One of the real devices' descriptions under tests/data/stream0/.
    void stream0_fixture(int card, const std::string& file);
    void usb_audio_info(const std::string& text);
    void remove_stream0(int card);
    const std::string& dir() const { return dir_; }

  private:
    void write(const std::string& relative, const std::string& text);
    std::string dir_;
};

std::string read_fixture(const std::string& file);

// The converter calls the module makes, watched on their way to the converter.
struct converter_spy {
    static void reset();
    static int created();  // successful create_resampler calls since reset
    static int live();     // created and not yet released
    // live_before: converters live when this one was asked for.
    struct args { uint32_t in_rate, out_rate, channels, quality; bool provider; int live_before; };
    static std::vector<args> calls();
    // While on, each converter created takes no input and makes nothing (reset: off).
    static void take_no_input(bool on);
};

// What our converter makes of 44100 Hz stereo at rate, all of it in one call:
// the reference for a card fed by many writes.
std::vector<int16_t> converted_at_once(const std::vector<int16_t>& stereo, uint32_t rate);

class module_test : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Opens an output stream for devices and routes it to card;device.
    audio_stream_out* open_output(uint32_t devices = AUDIO_DEVICE_OUT_USB_DEVICE);
    void route(audio_stream_out* out, int card, int device);
    void close_output(audio_stream_out* out);
    ssize_t write_silence(audio_stream_out* out, size_t bytes);
    // Opens an input stream at rate; *status (when given) receives the result.
    audio_stream_in* open_input(uint32_t rate, int* status = nullptr);
    void close_input(audio_stream_in* in);

    // Log texts since the last reset, optionally of one priority only.
    static std::vector<std::string> log_texts(int priority = 0);
    static void clear_logs();

    const hw_module_t* module = nullptr;
    audio_hw_device* dev = nullptr;
    proc_asound proc;
};

// When the running test began (module_test's SetUp), on the monotonic clock.
std::chrono::steady_clock::time_point test_began();

// Failed writes sleep their audio's length less the time they spent working
// (under an emulator or a sanitizer, up to all of it): each sleep is at most
// the expected one, and the sleeps with all the time the test has taken cover
// the expected ones; natively that is within milliseconds of them.
#define EXPECT_PACED(sleeps, expected)                                                           \
    do {                                                                                         \
        const std::vector<unsigned long long> paced_ = (sleeps), wanted_ = (expected);           \
        ASSERT_EQ(paced_.size(), wanted_.size());                                                \
        unsigned long long slept_ = 0, audio_ = 0;                                               \
        for (size_t i_ = 0; i_ < paced_.size(); ++i_) {                                          \
            EXPECT_LE(paced_[i_], wanted_[i_]) << "sleep " << i_;                                \
            slept_ += paced_[i_];                                                                \
            audio_ += wanted_[i_];                                                               \
        }                                                                                        \
        const auto took_ = std::chrono::duration_cast<std::chrono::microseconds>(               \
                               std::chrono::steady_clock::now() - test_began())                  \
                               .count();                                                         \
        EXPECT_GE(slept_ + static_cast<unsigned long long>(took_), audio_);                      \
    } while (0)

}  // namespace korvane_test
