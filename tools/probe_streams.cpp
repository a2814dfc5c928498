/*
 * Runs one short stream in each direction: open, note the stream's answers, move one buffer, note
 * them again with the card's layout, close. Both functions return their findings by value and
 * leave no stream open.
 */
#include "tools/probe_streams.h"

#include <vector>

namespace harness {

direction_probe probe_output(const options& o, audio_hw_device* dev, card_session& card) {
    direction_probe p;
    p.asked_rate = 44100;
    int format = AUDIO_FORMAT_PCM_16_BIT;
    // The open gets rate by address and may change it, so asked_rate keeps the figure that was
    // requested.
    uint32_t channels = AUDIO_CHANNEL_OUT_STEREO, rate = p.asked_rate;
    audio_stream_out* out = nullptr;
    p.open_status =
        dev->open_output_stream(dev, AUDIO_DEVICE_OUT_USB_DEVICE, &format, &channels, &rate, &out);
    if (p.open_status != 0 || out == nullptr) return p;
    p.before = facts_of(out);
    // The route has to be set before the write below, because that first write is what opens the
    // card.
    out->common.set_parameters(&out->common, card.route(o.device).c_str());
    std::vector<char> silence(out->common.get_buffer_size(&out->common), 0);
    out->write(out, silence.data(), silence.size());
    p.after = facts_of(out);
    // false asks for the playback side's last open, true in probe_input for the capture side's.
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
    p.before = facts_of(in->common);
    std::vector<char> buffer(in->common.get_buffer_size(&in->common));
    in->read(in, buffer.data(), buffer.size());
    p.after = facts_of(in->common);
    p.card = card.last_open(true);
    dev->close_input_stream(dev, in);
    return p;
}

}  // namespace harness
