// probe's report as one JSON object, with the same figures as the text one.
#pragma once

#include "tools/probe_streams.h"

namespace harness {

void print_probe_json(const card_session& card, uint32_t devices, const direction_probe& out,
                      const direction_probe& in);

}  // namespace harness
