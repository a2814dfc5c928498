// Plays a generated test signal (a logarithmic sweep, then tones) through the
// module, loaded as the audio service loads it, onto a simulated USB card, and
// keeps what reached the card as a WAV file at the card's rate.
//
// usage: korvane_play [--fast] [--card-profile DIR] [--seconds S] OUT.wav
#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "host/log_control.h"
#include "host/pcm_control.h"
#include "host/proc_control.h"
#include "host/sleep_control.h"
#include "platform/audio.h"

namespace {

struct options {
    bool fast = false;
    double seconds = 4;
    std::string profile = KORVANE_CARDS "/headset-48k";
    std::string wav;
};

// An option given last without its value falls through to the final return false, as does a second
// file name. atof gives 0 for text that is no number, which the check on seconds then refuses.
bool parse(int argc, char** argv, options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--fast") o->fast = true;
        else if (a == "--card-profile" && i + 1 < argc) o->profile = argv[++i];
        else if (a == "--seconds" && i + 1 < argc) o->seconds = atof(argv[++i]);
        else if (a[0] != '-' && o->wav.empty()) o->wav = a;
        else return false;
    }
    return !o->wav.empty() && o->seconds > 0;
}

// A sweep from 20 Hz to 20 kHz over the first half, then 440, 997 and 3000 Hz.
void fill_signal(std::vector<int16_t>* out, double seconds) {
    const double rate = 44100;
    // At the default 4 seconds this is 176400 frames, 88200 of them sweep, and 352800 samples,
    // since each frame holds a left and a right one.
    const size_t frames = static_cast<size_t>(seconds * rate);
    const size_t sweep = frames / 2;
    out->resize(frames * 2);
    const double tones[] = {440, 997, 3000};
    // The phase is summed frame by frame, so the wave stays continuous while the frequency glides
    // and where one tone follows another. Computing the sine from the time and the current
    // frequency would make it jump.
    double phase = 0;
    for (size_t n = 0; n < frames; ++n) {
        double f;
        // The exponent runs from 0 towards 1, so the pitch rises by equal ratios: 20 Hz at the
        // start, about 632 Hz halfway, nearly 20 kHz at the end. After the sweep, whole-number
        // division picks the tone: with 88200 frames left, each gets 29400, and the index stays at
        // 2 or below because n is less than frames.
        if (n < sweep) f = 20 * pow(1000.0, static_cast<double>(n) / sweep);
        else f = tones[(n - sweep) * 3 / (frames - sweep)];
        phase += 2 * M_PI * f / rate;
        // Half of full scale, so peaks stay near 16384 and the cast to 16 bits cannot overflow.
        const auto v = static_cast<int16_t>(lround(0.5 * 32767 * sin(phase)));
        (*out)[2 * n] = (*out)[2 * n + 1] = v;
    }
}

// Prints the reason and returns null on failure. The library handle is not closed, since the
// returned device's functions live in the loaded module.
audio_hw_device* open_device() {
    void* so = dlopen(KORVANE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (so == nullptr) {
        fprintf(stderr, "cannot load the module: %s\n", dlerror());
        return nullptr;
    }
    auto* hmi = static_cast<const hw_module_t*>(dlsym(so, "HMI"));
    if (hmi == nullptr || hmi->tag != HARDWARE_MODULE_TAG || strcmp(hmi->id, AUDIO_HARDWARE_MODULE_ID) != 0) {
        fprintf(stderr, "the module has no audio descriptor HMI: %s\n", hmi == nullptr ? dlerror() : "wrong tag or id");
        return nullptr;
    }
    hw_device_t* device = nullptr;
    const int status = hmi->methods->open(hmi, AUDIO_HARDWARE_INTERFACE, &device);
    if (status != 0) {
        fprintf(stderr, "cannot open the device: %d\n", status);
        return nullptr;
    }
    return reinterpret_cast<audio_hw_device*>(device);
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    if (!parse(argc, argv, &o)) {
        fprintf(stderr, "usage: %s [--fast] [--card-profile DIR] [--seconds S] OUT.wav\n", argv[0]);
        return 2;
    }
    // The simulated card is set up before the module is loaded and opens anything. --fast turns
    // off real-time pacing and real sleeping together.
    host::proc_asound_root(o.profile.c_str());
    host::pcm_wav(o.wav.c_str());
    host::pcm_real_time(!o.fast);
    host::sleep_real(!o.fast);

    audio_hw_device* dev = open_device();
    if (dev == nullptr) return 1;
    int format = 0;
    uint32_t channels = 0, rate = 0;
    audio_stream_out* out = nullptr;
    if (dev->open_output_stream(dev, AUDIO_DEVICE_OUT_USB_DEVICE, &format, &channels, &rate, &out) != 0) {
        fprintf(stderr, "cannot open an output stream\n");
        return 1;
    }
    out->common.set_parameters(&out->common, "card=1;device=0");

    std::vector<int16_t> signal;
    fill_signal(&signal, o.seconds);
    // The chunk size changes once the card has started at its own rate.
    const size_t total = signal.size() * sizeof(int16_t);
    // The buffer size is asked for again on each turn, and the last chunk is cut to what remains.
    // With a steady 4096 bytes, the default signal's 705600 bytes make 172 full chunks and one of
    // 1088.
    for (size_t at = 0; at < total;) {
        const size_t bytes = std::min(out->common.get_buffer_size(&out->common), total - at);
        out->write(out, reinterpret_cast<const char*>(signal.data()) + at, bytes);
        at += bytes;
    }
    const std::vector<host::pcm_call> opens = host::pcm_calls(host::pcm_op::open);
    dev->close_output_stream(dev, out);
    dev->common.close(&dev->common);

    // The priority indexes the letters: 3 gives D, 6 gives E. The mask keeps the index within the
    // eight.
    for (const host::log_line& line : host::log_lines())
        printf("%c %s: %s\n", "??VDIWEF"[line.priority & 7], line.tag.c_str(), line.text.c_str());
    if (opens.empty()) {
        fprintf(stderr, "the card never started\n");
        return 1;
    }
    // The played samples are interleaved, so dividing by the channel count gives frames. The last
    // open's configuration is used, as the card may have been opened more than once; the check
    // above makes back() valid.
    const size_t card_frames = host::pcm_played().size() / opens.back().config.channels;
    printf("played %.1f s of 44100 Hz stereo; the card ran at %u Hz, %u channel(s), and took %zu frames"
           " (%u underruns)\nwrote %s\n",
           o.seconds, opens.back().config.rate, opens.back().config.channels, card_frames,
           host::pcm_underruns(), o.wav.c_str());
    return 0;
}
