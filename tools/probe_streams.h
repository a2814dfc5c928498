// What probe asks of the module in each direction: the stream's answers before
// and after its start, and the layout the module opened the card with.
#pragma once

#include "tools/card.h"
#include "tools/stream_facts.h"

namespace harness {

struct direction_probe {
    bool capture = false;
    int open_status = 0;  // the open's status; the rest is valid when it is 0
    uint32_t asked_rate = 0;
    stream_facts before, after;
    card_open card;
};

// An output stream at 44100 Hz routed to the card and device, started with one
// buffer of silence.
direction_probe probe_output(const options& o, audio_hw_device* dev, card_session& card);
// An input stream at -r (44100 by default), started with one read.
direction_probe probe_input(const options& o, audio_hw_device* dev, card_session& card);

}  // namespace harness
