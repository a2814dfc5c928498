/*
 * Asks a stream for its properties through the function pointers it carries, passing the stream
 * itself to each.
 */
#include "tools/stream_facts.h"

namespace harness {

stream_facts facts_of(const audio_stream& s) {
    stream_facts f;
    f.format = s.get_format(&s);
    f.channels = s.get_channels(&s);
    f.rate = s.get_sample_rate(&s);
    f.buffer_bytes = s.get_buffer_size(&s);
    return f;
}

// Latency needs the output stream itself, not its common part.
stream_facts facts_of(const audio_stream_out* out) {
    stream_facts f = facts_of(out->common);
    f.latency_ms = out->get_latency(out);
    return f;
}

}  // namespace harness
