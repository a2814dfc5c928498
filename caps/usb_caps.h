// What a USB card offers in one direction, read from the kernel's description of
// its stream ("/proc/asound/card%d/stream0").
#pragma once

#include <stdint.h>

#include "core/card_layout.h"

constexpr const char* kFirstRateDelimiters = " ,";
constexpr const char* kRateDelimiters = " ,.-";

// Reads the section ("Playback" or "Capture") of card's stream description.
// channels (out) becomes 1 or 2 as soon as the channels value is read, so it may
// be written on a failure too. rate is in and out: the wanted rate in Hz on entry,
// the chosen rate after a success, untouched after a failure. Returns 0, -EINVAL
// on every failure of the description (each logged first), or -ENOMEM.
// layout (out) becomes the layout to open the card's PCM with, on success only.
// Takes no lock and keeps no state.
int get_usb_capabilities(const char* section, uint32_t* channels, uint32_t* rate, int card,
                         card_layout* layout);

extern "C" int getnumOfRates(char* rates_str);
