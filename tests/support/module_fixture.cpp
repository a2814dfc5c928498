#include "tests/support/module_fixture.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/resampler.h"

namespace korvane_test {

namespace {

void* module_handle() {
    // The static keeps the first result, null included, so a failed load is reported once and
    // later callers just get null. RTLD_NOW makes a missing symbol fail here, not in the middle of
    // a test.
    static void* handle = [] {
        void* h = dlopen(KORVANE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (h == nullptr) ADD_FAILURE() << "cannot load the module: " << dlerror();
        return h;
    }();
    return handle;
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    ASSERT_TRUE(file.good()) << path;
}

}  // namespace

const hw_module_t* load_module() {
    void* h = module_handle();
    return h == nullptr ? nullptr : static_cast<const hw_module_t*>(dlsym(h, "HMI"));
}

void* module_symbol(const char* name) {
    void* h = module_handle();
    return h == nullptr ? nullptr : dlsym(h, name);
}

std::vector<int16_t> converted_at_once(const std::vector<int16_t>& stereo, uint32_t rate) {
    resampler_itfe* r = nullptr;
    // This lands in the spy below like the module's own calls: it adds to created() and calls(),
    // and take_no_input would stall it too.
    EXPECT_EQ(create_resampler(44100, rate, 2, RESAMPLER_QUALITY_DEFAULT, nullptr, &r), 0);
    size_t in = stereo.size() / 2;
    // Multiplies first, so the division drops less than one frame, which the 16 spare frames
    // cover: 441 frames at 48000 Hz give 480 + 16 = 496.
    size_t made = in * rate / 44100 + 16;
    std::vector<int16_t> out(made * 2);
    r->resample_from_input(r, const_cast<int16_t*>(stereo.data()), &in, out.data(), &made);
    EXPECT_EQ(in, stereo.size() / 2);
    release_resampler(r);
    out.resize(made * 2);
    return out;
}

std::string read_fixture(const std::string& file) {
    std::ifstream in(std::string(KORVANE_TEST_DATA) + "/stream0/" + file, std::ios::binary);
    EXPECT_TRUE(in.good()) << file;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

proc_asound::proc_asound() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/korvane-proc-XXXXXX";
    // mkdtemp writes the final name over the pattern, so it needs a writable copy with its own
    // terminating null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "mkdtemp " << pattern;
    dir_ = name.data();
    host::proc_asound_root(dir_.c_str());
}

proc_asound::~proc_asound() {
    // The root is taken back before the folder goes, so that it never names a deleted one.
    host::proc_asound_root(nullptr);
    const std::string command = "rm -rf '" + dir_ + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
}

void proc_asound::write(const std::string& relative, const std::string& text) {
    const std::string path = dir_ + "/" + relative;
    const size_t slash = path.rfind('/');
    // Makes one level only and ignores the result, as the folder often exists: "card1/stream0"
    // makes card1, while "usb_audio_info" has the root itself as parent. A path with two new
    // levels would fail in write_file.
    mkdir(path.substr(0, slash).c_str(), 0755);
    write_file(path, text);
}

void proc_asound::stream0(int card, const std::string& text) {
    write("card" + std::to_string(card) + "/stream0", text);
}

void proc_asound::stream0_fixture(int card, const std::string& file) {
    stream0(card, read_fixture(file));
}

void proc_asound::usb_audio_info(const std::string& text) { write("usb_audio_info", text); }

void proc_asound::remove_stream0(int card) {
    unlink((dir_ + "/card" + std::to_string(card) + "/stream0").c_str());
}

namespace {
std::chrono::steady_clock::time_point began;
}  // namespace

std::chrono::steady_clock::time_point test_began() { return began; }

void module_test::SetUp() {
    began = std::chrono::steady_clock::now();
    // All resets come before the open, so whatever the open logs or creates is counted for this
    // test and nothing from the last one is.
    host::pcm_reset();
    host::log_reset();
    host::parms_reset();
    host::sleep_reset();
    host::property_reset();
    converter_spy::reset();
    module = load_module();
    ASSERT_NE(module, nullptr);
    hw_device_t* common = nullptr;
    ASSERT_EQ(module->methods->open(module, AUDIO_HARDWARE_INTERFACE, &common), 0);
    // The cast holds because common is the first member of audio_hw_device, the usual layout of
    // Android's hardware interfaces.
    dev = reinterpret_cast<audio_hw_device*>(common);
}

void module_test::TearDown() {
    // gtest calls TearDown even when an assertion stopped SetUp before dev was set.
    if (dev != nullptr) dev->common.close(&dev->common);
}

audio_stream_out* module_test::open_output(uint32_t devices) {
    int format = 0;
    uint32_t channels = 0, rate = 0;
    audio_stream_out* out = nullptr;
    EXPECT_EQ(dev->open_output_stream(dev, devices, &format, &channels, &rate, &out), 0);
    return out;
}

void module_test::route(audio_stream_out* out, int card, int device) {
    const std::string kv = "card=" + std::to_string(card) + ";device=" + std::to_string(device);
    EXPECT_EQ(out->common.set_parameters(&out->common, kv.c_str()), 0);
}

void module_test::close_output(audio_stream_out* out) { dev->close_output_stream(dev, out); }

ssize_t module_test::write_silence(audio_stream_out* out, size_t bytes) {
    std::vector<char> data(bytes, 0);
    return out->write(out, data.data(), bytes);
}

audio_stream_in* module_test::open_input(uint32_t rate, int* status) {
    int format = 0;
    uint32_t channels = 0, asked = rate;
    audio_stream_in* in = nullptr;
    const int result = dev->open_input_stream(dev, 0x80000004u, &format, &channels, &asked, 0, &in);
    // A caller that passes status judges the result itself, so a test can expect a refusal;
    // without it, anything but 0 fails the test.
    if (status != nullptr) *status = result;
    else EXPECT_EQ(result, 0);
    return in;
}

void module_test::close_input(audio_stream_in* in) { dev->close_input_stream(dev, in); }

std::vector<std::string> module_test::log_texts(int priority) {
    std::vector<std::string> texts;
    for (const host::log_line& line : host::log_lines()) {
        // Checked before the filter, so a wrong tag fails the test even on a line of another
        // priority.
        EXPECT_EQ(line.tag, "usb_audio_hw");
        if (priority == 0 || line.priority == priority) texts.push_back(line.text);
    }
    return texts;
}

void module_test::clear_logs() { host::log_reset(); }

// --- the converter spy -------------------------------------------------------
// Defined in the test executable, these come first in the process's scope, so the
// module's calls land here and go on to the converter library.

namespace {

// The lock guards every field. A failed creation is kept in calls but leaves created and live
// alone.
struct spy_state {
    std::mutex lock;
    int created = 0;
    int live = 0;
    bool take_no_input = false;
    std::vector<converter_spy::args> calls;
};

// Built at first use, so it is ready even if a converter is made before this file's globals are
// set up.
spy_state& spy() {
    static spy_state state;
    return state;
}

// The converter library itself: the linker may leave it out of the executable's
// needs, since the executable defines both names.
template <typename F>
F next_symbol(const char* name) {
    static void* converter = dlopen(KORVANE_CONVERTER_PATH, RTLD_NOW | RTLD_LOCAL);
    if (converter == nullptr) {
        fprintf(stderr, "cannot load the converter: %s\n", dlerror());
        abort();
    }
    // Looks in the library's own handle; the default scope would find the executable's definition,
    // which would then call itself without end.
    return reinterpret_cast<F>(dlsym(converter, name));
}

// Reports success yet takes and makes nothing, so a caller that loops until its input is gone
// meets a converter that stalls.
int takes_no_input(resampler_itfe*, int16_t*, size_t* in_frames, int16_t*, size_t* out_frames) {
    *in_frames = 0;
    *out_frames = 0;
    return 0;
}

}  // namespace

void converter_spy::reset() {
    std::lock_guard<std::mutex> hold(spy().lock);
    spy().created = 0;
    // Converters should be released before this: one that outlives the reset takes live to -1 when
    // it goes.
    spy().live = 0;
    spy().take_no_input = false;
    spy().calls.clear();
}

void converter_spy::take_no_input(bool on) {
    std::lock_guard<std::mutex> hold(spy().lock);
    // Read only at creation, so converters that already exist keep the behaviour they were made
    // with.
    spy().take_no_input = on;
}

int converter_spy::created() {
    std::lock_guard<std::mutex> hold(spy().lock);
    return spy().created;
}

int converter_spy::live() {
    std::lock_guard<std::mutex> hold(spy().lock);
    return spy().live;
}

std::vector<converter_spy::args> converter_spy::calls() {
    std::lock_guard<std::mutex> hold(spy().lock);
    // The copy is made under the lock, so the caller can walk it while other threads create
    // converters.
    return spy().calls;
}

}  // namespace korvane_test

extern "C" __attribute__((visibility("default"))) int create_resampler(
    uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t quality,
    resampler_buffer_provider* provider, resampler_itfe** out) {
    using create_fn = int (*)(uint32_t, uint32_t, uint32_t, uint32_t, resampler_buffer_provider*,
                              resampler_itfe**);
    static const create_fn next = korvane_test::next_symbol<create_fn>("create_resampler");
    // Runs before the lock is taken, so the converter's own work never holds up other users of the
    // spy.
    const int status = next(in_rate, out_rate, channels, quality, provider, out);
    auto& state = korvane_test::spy();
    std::lock_guard<std::mutex> hold(state.lock);
    // live is noted before this converter is added: 0 for a first one, 1 when it is made while an
    // older one is still unreleased.
    state.calls.push_back({in_rate, out_rate, channels, quality, provider != nullptr, state.live});
    if (status == 0) {
        ++state.created;
        ++state.live;
        // The slot table is the converter's own copy: only this one is changed.
        if (state.take_no_input) (*out)->resample_from_input = korvane_test::takes_no_input;
    }
    return status;
}

extern "C" __attribute__((visibility("default"))) void release_resampler(resampler_itfe* r) {
    using release_fn = void (*)(resampler_itfe*);
    static const release_fn next = korvane_test::next_symbol<release_fn>("release_resampler");
    // The library lets go first and the count follows, so live never drops while the converter
    // still exists.
    next(r);
    auto& state = korvane_test::spy();
    std::lock_guard<std::mutex> hold(state.lock);
    --state.live;
}
