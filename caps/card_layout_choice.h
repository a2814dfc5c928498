// Which layout a card's PCM is opened with, read from the altsets of one section
// of its stream description.
#pragma once

#include <stdint.h>

#include "core/card_layout.h"

// mark: the section's mark in the description's text, section: its name;
// channels: the count the section's first "Channels:" gave (1 or 2). Where the
// card offers 16-bit little-endian at no more than two channels, or nothing the
// module can lay its samples into, the layout is 16-bit little-endian at
// channels, as every card was asked for before layouts. Takes no lock, keeps no
// state, allocates nothing.
card_layout choose_card_layout(const char* mark, const char* section, uint32_t channels);
