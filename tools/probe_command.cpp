// probe: what the module reports and chooses for a card.
#include <cstdio>
#include <vector>

#include "host/log_control.h"
#include "tools/card.h"
#include "tools/commands.h"
#include "tools/module_host.h"
#include "tools/playback.h"

namespace harness {

namespace {

constexpr char k_usage[] =
    "usage: usb-audio-harness probe [options]\n"
    "Shows what the module reports and chooses for a card: the device's devices mask, each\n"
    "stream's format, channel mask, rate, buffer size and latency before and after its\n"
    "start, the rate and channels it opens the card with in each direction, and the\n"
    "module's log lines. It starts each stream with one buffer of silence, as fast as\n"
    "the card allows.\n"
    "  -P, --profile NAME|DIR  card profile (default headset-48k)\n"
    "  -D, --card N            card number (default: the profile's)\n"
    "  -d, --device N          device number of the output (default 0)\n"
    "  -r, --rate R            the rate asked of the input stream (default 44100)\n"
    "      --alsa, --alsa-pcm NAME, --module PATH, -v: as for play\n"
    "  -h, --help              this text\n";

void print_stream(const char* when, int format, uint32_t mask, uint32_t rate, size_t buffer,
                  const char* latency) {
    std::printf("  %-13s format %d, channel mask 0x%x, %u Hz, buffer %zu bytes, latency %s\n", when,
                format, mask, rate, buffer, latency);
}

void print_out(audio_stream_out* out, const char* when) {
    const std::string latency = std::to_string(out->get_latency(out)) + " ms";
    print_stream(when, out->common.get_format(&out->common), out->common.get_channels(&out->common),
                 out->common.get_sample_rate(&out->common), out->common.get_buffer_size(&out->common),
                 latency.c_str());
}

void print_in(audio_stream_in* in, const char* when) {
    print_stream(when, in->common.get_format(&in->common), in->common.get_channels(&in->common),
                 in->common.get_sample_rate(&in->common), in->common.get_buffer_size(&in->common),
                 "(no such slot on an input stream)");
}

void print_card_open(const card_open& c) {
    if (!c.tried) std::printf("  card          not opened\n");
    else if (!c.ready) std::printf("  card          the open failed\n");
    else std::printf("  card          %u Hz, %u channel%s\n", c.rate, c.channels, c.channels == 1 ? "" : "s");
}

void probe_output(const options& o, audio_hw_device* dev, card_session& card) {
    std::printf("output stream\n");
    int format = AUDIO_FORMAT_PCM_16_BIT;
    uint32_t channels = AUDIO_CHANNEL_OUT_STEREO, rate = 44100;
    audio_stream_out* out = nullptr;
    const int status = dev->open_output_stream(dev, AUDIO_DEVICE_OUT_USB_DEVICE, &format, &channels, &rate, &out);
    if (status != 0 || out == nullptr) {
        std::printf("  open failed: %s\n", errno_text(status).c_str());
        return;
    }
    print_out(out, "before start");
    const std::string route = "card=" + std::to_string(card.card()) + ";device=" + std::to_string(o.device);
    out->common.set_parameters(&out->common, route.c_str());
    std::vector<char> silence(out->common.get_buffer_size(&out->common), 0);
    out->write(out, silence.data(), silence.size());
    print_out(out, "after start");
    print_card_open(card.last_open(false));
    dev->close_output_stream(dev, out);
}

void probe_input(const options& o, audio_hw_device* dev, card_session& card) {
    std::printf("input stream\n");
    int format = AUDIO_FORMAT_PCM_16_BIT;
    uint32_t channels = AUDIO_CHANNEL_IN_MONO, rate = o.rate != 0 ? o.rate : 44100;
    audio_stream_in* in = nullptr;
    const int status = dev->open_input_stream(dev, 0, &format, &channels, &rate, 0, &in);
    if (status != 0 || in == nullptr) {
        std::printf("  open at %u Hz failed: %s\n", o.rate != 0 ? o.rate : 44100, errno_text(status).c_str());
        return;
    }
    print_in(in, "before start");
    std::vector<char> buffer(in->common.get_buffer_size(&in->common));
    in->read(in, buffer.data(), buffer.size());
    print_in(in, "after start");
    print_card_open(card.last_open(true));
    dev->close_input_stream(dev, in);
}

}  // namespace

int probe_command(int argc, char** argv) {
    options o;
    const int parsed = parse(argc, argv, 2, k_card | k_capture, "probe", k_usage, &o);
    if (parsed != 0) {
        if (parsed == 1) {
            std::printf("shipped profiles:");
            for (const std::string& p : shipped_profiles()) std::printf(" %s", p.c_str());
            std::printf("\n");
        }
        return parsed == 1 ? 0 : 2;
    }
    if (!o.files.empty()) {
        std::fprintf(stderr, "usb-audio-harness probe: unexpected argument '%s'\n", o.files[0].c_str());
        return 2;
    }
    o.fast = true;
    std::string why;
    card_session card;
    module_host module;
    if (!card.start(o, &why) || !module.open(o.module.empty() ? default_module_path() : o.module, &why)) {
        std::fprintf(stderr, "usb-audio-harness probe: %s\n", why.c_str());
        return 1;
    }
    audio_hw_device* dev = module.device();
    std::printf("profile %s, card %d\n", card.profile().label.c_str(), card.card());
    std::printf("device  supported devices 0x%x\n", dev->get_supported_devices(dev));
    probe_output(o, dev, card);
    probe_input(o, dev, card);
    std::printf("module log\n");
    for (const host::log_line& l : host::log_lines()) {
        std::string text = l.text;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        std::printf("  %c %s: %s\n", l.priority == 6 ? 'E' : l.priority == 3 ? 'D' : '?', l.tag.c_str(),
                    text.c_str());
    }
    return 0;
}

}  // namespace harness
