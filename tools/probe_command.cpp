// probe: what the module reports and chooses for a card; list: the shipped
// card profiles.
#include <cstdio>
#include <vector>

#include "host/log_control.h"
#include "tools/card.h"
#include "tools/codes.h"
#include "tools/commands.h"
#include "tools/json.h"
#include "tools/module_host.h"
#include "tools/playback.h"

namespace harness {

namespace {

constexpr char k_usage[] =
    "usage: usb-audio-harness probe [options]\n"
    "Shows what the module reports and chooses for a card: the device's devices mask, each\n"
    "stream's format, channel mask, rate, buffer size and latency before and after its\n"
    "start (the codes by name beside the numbers), the rate, sample format and channels it\n"
    "opens the card with in each direction, and the module's log lines. It starts each\n"
    "stream with one buffer of silence, as fast as the card allows.\n"
    "  -P, --profile NAME|DIR  card profile (default headset-48k)\n"
    "  -D, --card N|hw:N,M     card number, or ALSA's card and device (default: the profile's)\n"
    "  -d, --device N          device number of the output (default 0)\n"
    "  -r, --rate R            the rate asked of the input stream (default 44100)\n"
    "      --list              the shipped card profiles, a line each, and nothing else\n"
    "      --json              the report as one JSON object\n"
    "      --alsa, --alsa-pcm NAME, --module PATH, -v: as for play\n"
    "  -h, --help              this text\n"
    "      --version           the harness's version\n";

constexpr char k_list_usage[] =
    "usage: usb-audio-harness list\n"
    "The shipped card profiles, a line each: its name, the card's name and number, each\n"
    "direction's first formats, channels and rates, the properties it sets. Any of them\n"
    "goes to -P; the simulated card offers only the formats and channel counts its\n"
    "stream description lists.\n";

// One stream's answers, as probe shows them.
struct stream_answers {
    int format = 0;
    uint32_t mask = 0, rate = 0, latency_ms = 0;
    size_t buffer = 0;
};

struct direction_probe {
    bool capture = false;
    int open_status = 0;  // the open's status; the rest is valid when it is 0
    uint32_t asked_rate = 0;
    stream_answers before, after;
    card_open card;
};

stream_answers answers_of(const audio_stream& s) {
    return {s.get_format(&s), s.get_channels(&s), s.get_sample_rate(&s), 0, s.get_buffer_size(&s)};
}

direction_probe probe_output(const options& o, audio_hw_device* dev, card_session& card) {
    direction_probe p;
    p.asked_rate = 44100;
    int format = AUDIO_FORMAT_PCM_16_BIT;
    uint32_t channels = AUDIO_CHANNEL_OUT_STEREO, rate = p.asked_rate;
    audio_stream_out* out = nullptr;
    p.open_status =
        dev->open_output_stream(dev, AUDIO_DEVICE_OUT_USB_DEVICE, &format, &channels, &rate, &out);
    if (p.open_status != 0 || out == nullptr) return p;
    p.before = answers_of(out->common);
    p.before.latency_ms = out->get_latency(out);
    const std::string route = "card=" + std::to_string(card.card()) + ";device=" + std::to_string(o.device);
    out->common.set_parameters(&out->common, route.c_str());
    std::vector<char> silence(out->common.get_buffer_size(&out->common), 0);
    out->write(out, silence.data(), silence.size());
    p.after = answers_of(out->common);
    p.after.latency_ms = out->get_latency(out);
    p.card = card.last_open(false);
    dev->close_output_stream(dev, out);
    return p;
}

direction_probe probe_input(const options& o, audio_hw_device* dev, card_session& card) {
    direction_probe p;
    p.capture = true;
    p.asked_rate = o.rate != 0 ? o.rate : 44100;
    int format = AUDIO_FORMAT_PCM_16_BIT;
    uint32_t channels = AUDIO_CHANNEL_IN_MONO, rate = p.asked_rate;
    audio_stream_in* in = nullptr;
    p.open_status = dev->open_input_stream(dev, 0, &format, &channels, &rate, 0, &in);
    if (p.open_status != 0 || in == nullptr) return p;
    p.before = answers_of(in->common);
    std::vector<char> buffer(in->common.get_buffer_size(&in->common));
    in->read(in, buffer.data(), buffer.size());
    p.after = answers_of(in->common);
    p.card = card.last_open(true);
    dev->close_input_stream(dev, in);
    return p;
}

char priority_letter(int priority) { return priority == 6 ? 'E' : priority == 3 ? 'D' : '?'; }

std::string log_text(const host::log_line& l) {
    std::string text = l.text;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

void print_stream(const char* when, const stream_answers& s, bool capture) {
    const std::string latency =
        capture ? "(no such slot on an input stream)" : std::to_string(s.latency_ms) + " ms";
    std::printf(
        "  %-13s format %d (%s), channel mask 0x%x (%s), %u Hz, buffer %zu bytes, latency %s\n",
        when, s.format, format_name(s.format).c_str(), s.mask,
        channel_mask_name(s.mask, capture).c_str(), s.rate, s.buffer, latency.c_str());
}

void print_direction(const direction_probe& p) {
    std::printf("%s stream\n", p.capture ? "input" : "output");
    if (p.open_status != 0) {
        std::printf("  open at %u Hz failed: %s\n", p.asked_rate,
                    errno_text(p.open_status).c_str());
        return;
    }
    print_stream("before start", p.before, p.capture);
    print_stream("after start", p.after, p.capture);
    const card_open& c = p.card;
    if (!c.tried) std::printf("  card          not opened\n");
    else if (!c.ready) std::printf("  card          the open failed\n");
    else
        std::printf("  card          %s\n", card_layout(c).c_str());
}

std::string stream_json(const stream_answers& s, bool capture) {
    json_object j;
    j.integer("format", s.format).string("format_name", format_name(s.format));
    j.integer("channel_mask", s.mask)
        .string("channel_mask_name", channel_mask_name(s.mask, capture));
    j.integer("rate", s.rate).integer("buffer_bytes", (long long)s.buffer);
    if (capture) j.null("latency_ms");
    else j.integer("latency_ms", s.latency_ms);
    return j.text();
}

std::string direction_json(const direction_probe& p) {
    json_object j;
    j.integer("asked_rate", p.asked_rate).integer("open_status", p.open_status);
    if (p.open_status != 0) return j.text();
    j.raw("before_start", stream_json(p.before, p.capture))
        .raw("after_start", stream_json(p.after, p.capture));
    json_object c;
    c.boolean("opened", p.card.tried).boolean("ready", p.card.ready);
    if (p.card.ready)
        c.integer("rate", p.card.rate).string("format", card_format(p.card)).integer("channels", p.card.channels);
    return j.raw("card", c.text()).text();
}

void print_json(const card_session& card, uint32_t devices, const direction_probe& out,
                const direction_probe& in) {
    json_object j;
    j.string("command", "probe")
        .string("profile", card.profile().label)
        .integer("card", card.card());
    j.raw("devices",
          json_object().integer("mask", devices).string("names", devices_name(devices)).text());
    j.raw("output", direction_json(out)).raw("input", direction_json(in));
    std::vector<std::string> lines;
    for (const host::log_line& l : host::log_lines())
        lines.push_back(json_object()
                            .string("priority", std::string(1, priority_letter(l.priority)))
                            .string("tag", l.tag)
                            .string("text", log_text(l))
                            .text());
    std::printf("%s\n", j.raw("log", json_array(lines)).text().c_str());
}

int print_profiles() {
    const std::vector<std::string> names = shipped_profiles();
    if (names.empty()) {
        std::fprintf(stderr, "usb-audio-harness list: no card profiles in %s\n",
                     shipped_cards_dir().c_str());
        return 1;
    }
    for (const std::string& name : names) {
        card_profile p;
        std::string why;
        const bool ok = load_profile(name, &p, &why);
        std::printf("%-18s %s\n", name.c_str(), ok ? profile_summary(p).c_str() : why.c_str());
    }
    return 0;
}

}  // namespace

int list_command(int argc, char** argv) {
    options o;
    const int parsed = parse(argc, argv, 2, 0, "list", k_list_usage, &o);
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    if (!o.files.empty()) {
        std::fprintf(stderr, "usb-audio-harness list: unexpected argument '%s'\n",
                     o.files[0].c_str());
        return 2;
    }
    return print_profiles();
}

int probe_command(int argc, char** argv) {
    options o;
    const int parsed =
        parse(argc, argv, 2, k_card | k_capture | k_json | k_list, "probe", k_usage, &o);
    if (parsed != 0) return parsed == 1 ? 0 : 2;
    if (!o.files.empty()) {
        std::fprintf(stderr, "usb-audio-harness probe: unexpected argument '%s'\n", o.files[0].c_str());
        return 2;
    }
    if (o.list) return print_profiles();
    o.fast = true;
    std::string why;
    card_session card;
    module_host module;
    if (!card.start(o, &why) || !module.open(o.module.empty() ? default_module_path() : o.module, &why)) {
        std::fprintf(stderr, "usb-audio-harness probe: %s\n", why.c_str());
        return 1;
    }
    audio_hw_device* dev = module.device();
    const uint32_t devices = dev->get_supported_devices(dev);
    const direction_probe out = probe_output(o, dev, card);
    const direction_probe in = probe_input(o, dev, card);
    if (o.json) {
        print_json(card, devices, out, in);
        return 0;
    }
    std::printf("profile %s, card %d\n", card.profile().label.c_str(), card.card());
    std::printf("device  supported devices 0x%x (%s)\n", devices, devices_name(devices).c_str());
    print_direction(out);
    print_direction(in);
    std::printf("module log\n");
    for (const host::log_line& l : host::log_lines())
        std::printf("  %c %s: %s\n", priority_letter(l.priority), l.tag.c_str(),
                    log_text(l).c_str());
    return 0;
}

}  // namespace harness
