// probe's text report: the device's devices, each direction's stream answers
// and card layout, and the module's log lines.
#pragma once

#include "tools/probe_streams.h"

namespace harness {

void print_probe(const card_session& card, uint32_t devices, const direction_probe& out,
                 const direction_probe& in);

}  // namespace harness
