#pragma once

#include <stddef.h>

#include "platform/audio.h"

// Bytes per frame, asked of the stream's own format and channel slots: two bytes a
// channel for 16-bit PCM, one for anything else. No state, no lock.
size_t stream_frame_size(const audio_stream* stream);
