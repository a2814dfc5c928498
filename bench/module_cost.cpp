// The module's own cost on its hot paths, through HMI as the service calls it,
// against a PCM stand-in that takes data and returns at once; each figure is a
// ratio to the least work the path could do, measured in the same run, and the
// allocations of the steady state are counted.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/pcm_backend.h"
#include "host/pcm_control.h"
#include "platform/audio.h"
#include "platform/resampler.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/module_fixture.h"

namespace {

using clock_type = std::chrono::steady_clock;

// An odd count, so the median is one measured batch (index 7 of the sorted 15) and not a pick
// between two middle ones.
constexpr int kBatches = 15;
// Enough calls that the two clock reads around a batch, shared among 2000, hardly show in the time
// of one call.
constexpr int kPerBatch = 2000;

// --- a card that takes everything at once -----------------------------------

struct null_handle {
    // Held by value, so the handle does not depend on the caller's pcm_config living on after the
    // open.
    pcm_config config;
};

// The pointer returned is a null_handle in disguise: the other entry points here leave it alone,
// except null_close, which must cast it back to delete it.
pcm* null_open(unsigned, unsigned, unsigned, pcm_config* config) {
    return reinterpret_cast<pcm*>(new null_handle{*config});
}
int null_is_ready(pcm*) { return 1; }
const char* null_error(pcm*) { return ""; }
// Zero reports success, with the data unread, so a timed write holds the module's work and no wait
// for a device.
int null_write(pcm*, const void*, unsigned) { return 0; }
// The buffer is left as it was: a stream's read then works on whatever samples that buffer already
// held, which does for timing but says nothing about the sound.
int null_read(pcm*, void*, unsigned) { return 0; }
int null_close(pcm* p) {
    delete reinterpret_cast<null_handle*>(p);
    return 0;
}
// Filled by position, so the order must follow pcm_backend's members. It is static because the
// module environment hands out its address and streams use it until they close.
const host::pcm_backend kNullCard = {null_open, null_is_ready, null_error,
                                     null_write, null_read, null_close};

// --- timing ------------------------------------------------------------------

// The ns one call of f and of g take, and their ratio: batches of the two
// alternate, so a machine busy with other work slows both alike, and each figure
// is the median over the batches.
struct paired {
    double f_ns, g_ns, ratio;
};

// Takes a copy, so sorting leaves the caller's order alone. The vector must not be empty; with an
// even count this gives the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Mean ns per call over one batch: 3,000,000 ns for the batch gives 1500. The loop's own overhead
// is included, for path and baseline alike.
template <class F>
double batch_ns(F& f) {
    const auto t0 = clock_type::now();
    for (int i = 0; i < kPerBatch; ++i) f();
    const auto t1 = clock_type::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / kPerBatch;
}

template <class F, class G>
paired ns_per_call(F&& f, G&& g) {
    // The first batch of each is thrown away, so that cold caches and first-call work stay out of
    // the figures.
    batch_ns(f);  // warm
    batch_ns(g);
    std::vector<double> fs, gs, ratios;
    for (int b = 0; b < kBatches; ++b) {
        fs.push_back(batch_ns(f));
        gs.push_back(batch_ns(g));
        // Each ratio pairs two batches run back to back, so a slow spell that covers both cancels
        // out.
        ratios.push_back(fs.back() / gs.back());
    }
    // The ratio is the median of the batch ratios, not f_ns / g_ns, and the two can differ. With f
    // at 10, 30, 20 and g at 10, 10, 20 the medians are 20 and 10, yet the ratios 1, 3, 1 have
    // median 1.
    return {median(fs), median(gs), median(ratios)};
}

// Keeps the compiler from dropping work whose result nothing reads.
void keep(void* p) { asm volatile("" : : "g"(p) : "memory"); }

// Serves frames from a buffer at once, as a card's read would.
struct buffer_provider {
    // Must stay the first member: get() is handed a pointer to it and casts that to the whole
    // struct.
    resampler_buffer_provider itfe;
    std::vector<int16_t> frames;
    unsigned channels;

    // Hands out the buffer from its start on every call, so the source cannot run dry. A request
    // is cut to what the buffer holds: with 8192 frames stored, one for 10000 comes back as 8192.
    static int get(resampler_buffer_provider* p, resampler_buffer* b) {
        auto* self = reinterpret_cast<buffer_provider*>(p);
        b->i16 = self->frames.data();
        b->frame_count = std::min(b->frame_count, self->frames.size() / self->channels);
        return 0;
    }
    // Nothing to give back, since get() lends the same memory each time and keeps no position.
    static void release(resampler_buffer_provider*, resampler_buffer*) {}
};

// --- the module ------------------------------------------------------------

struct module_env {
    korvane_test::proc_asound proc;
    audio_hw_device* dev = nullptr;

    // The null card is put in place before the device opens, and so before any stream exists that
    // could open a PCM. A failure ends the program, as no figure can be taken without the device.
    module_env() {
        host::pcm_reset();
        host::pcm_use_backend(&kNullCard);
        const hw_module_t* m = korvane_test::load_module();
        hw_device_t* common = nullptr;
        if (m == nullptr || m->methods->open(m, AUDIO_HARDWARE_INTERFACE, &common) != 0) {
            std::fprintf(stderr, "cannot open the module's device\n");
            std::exit(1);
        }
        dev = reinterpret_cast<audio_hw_device*>(common);
        proc.usb_audio_info("1\n");
    }
    // The members are destroyed after this body, so the device closes while proc is still there.
    // Streams have to be closed before this runs.
    ~module_env() { dev->common.close(&dev->common); }

    // The module reads the card's description when a stream starts, and keeps
    // what it read while the stream runs: each stream is started on the card as
    // it is described at that moment.
    void describe_card(const char* text) { proc.stream0(1, text); }
    // Opens an output stream and points it at a card; null if the open fails. The stream has not
    // started yet: the caller must make a first write while the wanted description is still in
    // place.
    audio_stream_out* output_on(int card) {
        int format = 0;
        uint32_t channels = 0, r = 0;
        audio_stream_out* out = nullptr;
        if (dev->open_output_stream(dev, AUDIO_DEVICE_OUT_USB_DEVICE, &format, &channels, &r,
                                    &out) != 0)
            return nullptr;
        const std::string kv = "card=" + std::to_string(card) + ";device=0";
        out->common.set_parameters(&out->common, kv.c_str());
        return out;
    }
    // The open takes the rate by pointer, hence the copy in `asked`. As with output_on, the first
    // transfer has to come before the card is described anew.
    audio_stream_in* input_at(unsigned rate) {
        int format = 0;
        uint32_t channels = 0, asked = rate;
        audio_stream_in* in = nullptr;
        if (dev->open_input_stream(dev, 0x80000004u, &format, &channels, &asked, 0, &in) != 0)
            return nullptr;
        return in;
    }
};

struct figure {
    const char* what;
    paired ns;    // the path, then its baseline
    double goal;  // the most the ratio may be (1: less than; 0: none, the figure is reported)
    const char* baseline;
};

}  // namespace

// The order matters: each stream is opened and run once under its own card description, the paths
// are timed, the allocations are counted on streams already warm, and the streams are closed
// before env closes the device.
int main() {
    module_env env;
    std::vector<figure> figures;
    std::vector<int16_t> pcm_data(2048);
    // A fixed, non-silent pattern from -10000 to 9999, well inside int16: sample 0 is -10000,
    // sample 1 is -9003. The 2048 samples are 4096 bytes, or 1024 stereo frames.
    for (size_t i = 0; i < pcm_data.size(); ++i) pcm_data[i] = int16_t((i * 997) % 20000 - 10000);
    std::vector<int16_t> copy_to(2048);

    env.describe_card("Playback:\n  Channels: 2\n  Rates: 48000\n");
    audio_stream_out* converted = env.output_on(1);
    // This write starts the stream, fixing its card at 48000 Hz before the same card is described
    // again at 44100 below.
    if (converted == nullptr || converted->write(converted, pcm_data.data(), 4096) != 4096) {
        std::fprintf(stderr, "cannot start the stream to the 48000 Hz card\n");
        return 1;
    }
    env.describe_card("Playback:\n  Channels: 2\n  Rates: 44100\n"
                      "Capture:\n  Channels: 1\n  Rates: 48000\n");
    audio_stream_out* plain = env.output_on(1);
    audio_stream_in* in = env.input_at(16000);
    if (plain == nullptr || in == nullptr || plain->write(plain, pcm_data.data(), 4096) != 4096 ||
        in->read(in, copy_to.data(), 2240) != 2240) {
        std::fprintf(stderr, "cannot start the streams on the 44100 Hz card\n");
        return 1;
    }

    // A goal below one memcpy leaves no time for even a single copy of the data on this path.
    const paired plain_vs_copy = ns_per_call(
        [&] { plain->write(plain, pcm_data.data(), 4096); },
        [&] {
            std::memcpy(copy_to.data(), pcm_data.data(), 4096);
            keep(copy_to.data());
        });
    figures.push_back({"write of 4096 bytes to a 44100 Hz card", plain_vs_copy, 1.0,
                       "one memcpy of 4096 bytes"});

    resampler_itfe* up = nullptr;
    create_resampler(44100, 48000, 2, RESAMPLER_QUALITY_DEFAULT, nullptr, &up);
    std::vector<int16_t> up_out(2 * 1200);
    const paired write_vs_convert = ns_per_call(
        [&] { converted->write(converted, pcm_data.data(), 4096); },
        [&] {
            // Both counts are read and overwritten by the call, so they are set afresh each time.
            // Room for 1200 frames is enough, as 1024 * 48000 / 44100 is about 1115.
            size_t n = 1024, m = 1200;
            up->resample_from_input(up, pcm_data.data(), &n, up_out.data(), &m);
        });
    release_resampler(up);
    // A goal of 1.05 lets the module add 5% to the conversion: 10,500 ns where the converter alone
    // takes 10,000.
    figures.push_back({"write of 4096 bytes to a 48000 Hz card", write_vs_convert, 1.05,
                       "the converter's own conversion of those 1024 frames"});

    // The baseline must pull the stream's own channel count to do the same work; a mask of 0x10 is
    // taken as mono and anything else as stereo.
    const uint32_t in_channels = in->common.get_channels(&in->common) == 0x10 ? 1 : 2;
    std::vector<int16_t> read_to(2240 / 2);
    // Declared before the converter that holds a pointer to its itfe, and still alive when that
    // converter is released.
    buffer_provider prov{{buffer_provider::get, buffer_provider::release},
                         std::vector<int16_t>(8192 * in_channels), in_channels};
    resampler_itfe* down = nullptr;
    create_resampler(48000, 16000, in_channels, RESAMPLER_QUALITY_DEFAULT, &prov.itfe, &down);
    std::vector<int16_t> down_out(2240 / 2);
    // 2240 bytes are 1120 samples: 1120 frames in mono, 560 in stereo.
    const size_t pull_frames = 2240 / 2 / in_channels;
    const paired read_vs_pull = ns_per_call([&] { in->read(in, read_to.data(), 2240); },
                                            [&] {
                                                size_t m = pull_frames;
                                                down->resample_from_provider(down, down_out.data(), &m);
                                            });
    release_resampler(down);
    figures.push_back({"read of 2240 bytes at 16000 Hz from a 48000 Hz card", read_vs_pull, 1.1,
                       "the converter's own pull of the same frames"});

    // Cards in their own layout, each against a memcpy of the bytes the card
    // gets or gives, beside the same path on a 16-bit stereo card. Each stream
    // starts while its card is described.
    std::vector<int16_t> read_whole(2048);
    env.describe_card("Playback:\n  Format: S32_LE\n  Channels: 6\n  Rates: 48000\n"
                      "Capture:\n  Format: S32_LE\n  Channels: 4\n  Rates: 48000\n");
    audio_stream_out* wide_out = env.output_on(1);
    audio_stream_in* wide_in = env.input_at(48000);
    // The transfers run here, while the S32_LE description stands, though the result is only
    // checked after the next description is written. The null tests come first, so a failed open
    // is not dereferenced.
    const bool wide_started = wide_out != nullptr && wide_in != nullptr &&
                              wide_out->write(wide_out, pcm_data.data(), 4096) == 4096 &&
                              wide_in->read(wide_in, read_whole.data(), 4096) == 4096;
    env.describe_card("Playback:\n  Format: S32_LE\n  Channels: 6\n  Rates: 44100\n"
                      "Capture:\n  Format: S16_LE\n  Channels: 2\n  Rates: 48000\n");
    audio_stream_out* wide_plain_out = env.output_on(1);
    audio_stream_in* plain_in = env.input_at(48000);
    if (!wide_started || wide_plain_out == nullptr || plain_in == nullptr ||
        wide_plain_out->write(wide_plain_out, pcm_data.data(), 4096) != 4096 ||
        plain_in->read(plain_in, read_whole.data(), 4096) != 4096) {
        std::fprintf(stderr, "cannot start the streams on the cards in their own layout\n");
        return 1;
    }
    // 1024 frames at 44100 Hz make 1115 at 48000 (1114.6, and the converter's
    // output runs ahead by at most a frame).
    constexpr size_t kCardFrames = 1115;
    // Sized for the largest copy below: 1115 frames of 6 channels at 4 bytes each, 26,760 bytes.
    std::vector<uint8_t> card_bytes(kCardFrames * 24), card_copy(kCardFrames * 24);
    const auto copy_of = [&](size_t bytes) {
        // The size is captured by value because the parameter is gone once copy_of returns; the
        // buffers belong to main and can be held by reference.
        return [&, bytes] {
            std::memcpy(card_copy.data(), card_bytes.data(), bytes);
            keep(card_copy.data());
        };
    };
    const paired wide_write = ns_per_call([&] { wide_out->write(wide_out, pcm_data.data(), 4096); },
                                          copy_of(kCardFrames * 24));
    figures.push_back({"write of 4096 bytes to a 48000 Hz S32_LE card of 6 channels", wide_write, 0,
                       "one memcpy of the card's 26,760 bytes"});
    // The same write as timed earlier against the converter, timed again here for a memcpy
    // baseline and as the stereo figure subtracted in the closing summary.
    const paired stereo_write = ns_per_call([&] { converted->write(converted, pcm_data.data(), 4096); },
                                            copy_of(kCardFrames * 4));
    figures.push_back({"write of 4096 bytes to a 48000 Hz S16_LE stereo card", stereo_write, 0,
                       "one memcpy of the card's 4,460 bytes"});
    const paired wide_plain_write = ns_per_call(
        [&] { wide_plain_out->write(wide_plain_out, pcm_data.data(), 4096); }, copy_of(1024 * 24));
    figures.push_back({"write of 4096 bytes to a 44100 Hz S32_LE card of 6 channels", wide_plain_write, 0,
                       "one memcpy of the card's 24,576 bytes"});
    const paired wide_read = ns_per_call([&] { wide_in->read(wide_in, read_whole.data(), 4096); },
                                         copy_of(1024 * 16));
    figures.push_back({"read of 4096 bytes at 48000 Hz from an S32_LE card of 4 channels", wide_read, 0,
                       "one memcpy of the card's 16,384 bytes"});
    const paired stereo_read = ns_per_call([&] { plain_in->read(plain_in, read_whole.data(), 4096); },
                                           copy_of(1024 * 4));
    figures.push_back({"read of 4096 bytes at 48000 Hz from an S16_LE stereo card", stereo_read, 0,
                       "one memcpy of the card's 4,096 bytes"});

    // Counting starts after every stream has run through its timing batches, so what a stream
    // allocates to start up is left out.
    korvane_test::module_allocations::start();
    for (int i = 0; i < 1000; ++i) {
        plain->write(plain, pcm_data.data(), 4096);
        converted->write(converted, pcm_data.data(), 4096);
        in->read(in, read_to.data(), 2240);
        wide_out->write(wide_out, pcm_data.data(), 4096);
        wide_plain_out->write(wide_plain_out, pcm_data.data(), 4096);
        wide_in->read(wide_in, read_whole.data(), 4096);
        plain_in->read(plain_in, read_whole.data(), 4096);
    }
    // Read before any of the report is printed, so the printing cannot add to the count.
    const long allocations = korvane_test::module_allocations::count();

    std::printf("\n## The module's own cost\n\nThrough `HMI`, against a PCM stand-in that takes"
                " data and returns at once. Batches of %d calls of the path and of its"
                " baseline alternate; each figure is the median of %d.\n\n",
                kPerBatch, kBatches);
    std::printf("| path | ns per call | against | its ns | ratio | goal |\n|---|---|---|---|---|---|\n");
    bool all = true;
    for (const figure& f : figures) {
        const double ratio = f.ns.ratio;
        if (f.goal == 0) {
            std::printf("| %s | %.0f | %s | %.0f | %.3f | none |\n", f.what, f.ns.f_ns, f.baseline, f.ns.g_ns, ratio);
            continue;
        }
        // A goal of exactly 1.0 is strict and the others allow equality: 1.0 misses a goal of 1.0,
        // while 1.05 meets 1.05. The unrounded ratio decides, so 1.0504 prints as 1.050 and still
        // misses.
        const bool met = f.goal == 1.0 ? ratio < 1.0 : ratio <= f.goal;
        all = all && met;
        std::printf("| %s | %.0f | %s | %.0f | %.3f | %s %s %.2f |\n", f.what, f.ns.f_ns, f.baseline,
                    f.ns.g_ns, ratio, met ? "✔" : "✘", f.goal == 1.0 ? "<" : "≤", f.goal);
    }
    std::printf("| allocations in 1,000 writes to each card and 1,000 reads from each | %ld | | | | %s 0 |\n",
                allocations, allocations == 0 ? "✔" : "✘");
    // Each difference takes two paths that move the same 1024 frames, so the shared work drops out
    // and the layout's cost is left: 9000 ns against 6000 would give 3000. The two were timed in
    // separate runs of batches, so unlike the ratios these differences are exposed to a change in
    // the machine's load between them.
    std::printf("\nThe layouts' own pass, in ns beside a memcpy of the card's bytes: %.0f more for the"
                " converting write to the 6-channel S32_LE card than to the stereo S16_LE one (a memcpy"
                " %.0f); %.0f more for the write at 44100 Hz to the 6-channel S32_LE card than to the"
                " 16-bit stereo one (a memcpy %.0f); %.0f more for the read from the 4-channel S32_LE card"
                " than from the stereo S16_LE one (a memcpy %.0f).\n",
                wide_write.f_ns - stereo_write.f_ns, wide_write.g_ns, wide_plain_write.f_ns - plain_vs_copy.f_ns,
                wide_plain_write.g_ns, wide_read.f_ns - stereo_read.f_ns, wide_read.g_ns);
    std::printf("\nAll of the module's goals met: %s\n", all ? "yes" : "no");

    // All seven streams go back through the device that opened them, before env's destructor
    // closes it on return.
    env.dev->close_output_stream(env.dev, plain);
    env.dev->close_output_stream(env.dev, converted);
    env.dev->close_input_stream(env.dev, in);
    env.dev->close_output_stream(env.dev, wide_out);
    env.dev->close_output_stream(env.dev, wide_plain_out);
    env.dev->close_input_stream(env.dev, wide_in);
    env.dev->close_input_stream(env.dev, plain_in);
    return 0;
}
