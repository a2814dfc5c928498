// A stream's answers to the service's questions: format, channel mask, rate,
// buffer size and, for an output stream, latency.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio.h"

namespace harness {

struct stream_facts {
    int format = 0;
    uint32_t channels = 0;  // the channel mask
    uint32_t rate = 0, latency_ms = 0;
    size_t buffer_bytes = 0;
};

// An input stream's, or any stream's without its latency (0).
stream_facts facts_of(const audio_stream& s);
stream_facts facts_of(const audio_stream_out* out);

}  // namespace harness
