// The simulated card's loop cable: what its playback handles played comes back
// on its capture a set delay later, on the same clock. It keeps nothing of its
// own: pcm.cpp calls it on the card's state, under the card's lock.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "host/pcm_state.h"

namespace host {

// A playback handle's clock (re)started at start_ns with its frame first_frame.
void loop_started(std::vector<loop_run>& runs, const pcm& h, int64_t start_ns, uint64_t first_frame);
// The handle closed: nothing it had queued plays after now_ns.
void loop_closed(std::vector<loop_run>& runs, int handle, int64_t now_ns);

// Fills bytes of a capture buffer (whole frames of capture's layout) with what
// played delay_ns before each frame was recorded: frame n of the handle's
// capture, recorded at capture.capture_start_ns + n / rate, from first_frame
// on. Channels past the played ones, and moments nothing played, are silence.
void loop_fill(const std::vector<loop_run>& runs, const std::map<int, played_track>& played,
               int64_t delay_ns, const pcm& capture, uint64_t first_frame, void* data, unsigned bytes);

}  // namespace host
