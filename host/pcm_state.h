// What the PCM stand-in keeps between calls, shared by the platform entry points
// (pcm.cpp) and the control functions (pcm_control.cpp). One mutex guards all of
// it; no one sleeps or writes a file while holding it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/pcm_control.h"
#include "host/sim_card.h"
#include "host/wav_sink.h"

// The handle the module holds. A failed open yields one of these too, not
// ready, holding its own error text.
struct pcm {
    int id = -1;
    bool ready = false;
    // The text pcm_get_error hands out stays at this address until pcm_close.
    char error[256] = {};
    unsigned flags = 0;
    pcm_config config{};
    uint32_t format = PCM_FORMAT_S16_LE;  // config's, read as the 32-bit field it is
    uint64_t frame_bytes = 0;
    host::play_clock clock{1, 0};
    int64_t capture_start_ns = 0;  // the first read, in real time
    uint64_t capture_frames = 0;   // frames this handle has read
    bool gone = false;             // the card was unplugged while it was open
};

namespace host {

// What one handle played: the bytes as written, in its format.
struct played_track {
    uint32_t format = PCM_FORMAT_S16_LE;
    std::vector<uint8_t> bytes;
};

// A stretch of bytes one handle played, in the order handles played them.
struct played_run {
    int handle;
    size_t bytes;
};

// For the loop cable (sim_loop.h): a stretch of one playback handle's frames on the card's clock: its first
// frame played at start_ns, the rest one after another at rate, until the
// handle was closed (end_ns) or the next stretch of the same handle began.
struct loop_run {
    int handle;
    int64_t start_ns;
    uint64_t first_frame;  // in the handle's played track
    uint32_t rate;
    unsigned channels;
    int64_t end_ns;
};

struct pcm_state {
    std::mutex mutex;
    std::vector<pcm_call> calls;
    // Every handle pcm_open made and pcm_close has not yet freed. A pointer not
    // in here is refused, so a handle freed by pcm_reset cannot be used.
    std::map<const pcm*, std::unique_ptr<pcm>> live;
    int next_id = 0;

    bool fail_open = false;
    std::string fail_open_text;
    unsigned fail_writes_from = 0;
    int fail_writes_error = 0;
    unsigned writes = 0;
    unsigned fail_reads_from = 0;
    int fail_reads_error = 0;
    unsigned reads = 0;
    wide_capture_signal capture;
    uint64_t captured = 0;  // frames the card has handed out, over every handle
    std::vector<card_altset> offers[2];  // playback, capture; empty: anything

    std::map<int, played_track> played;
    std::vector<played_run> order;

    bool real_time = false;
    unsigned underruns = 0;
    int64_t loop_delay_ns = -1;  // pcm_loopback's; negative: no loop
    std::vector<loop_run> loop_runs;  // the loop's view of what played

    bool unplugged = false;
    bool hold_writes = false, hold_reads = false;
    unsigned held_writes = 0, held_reads = 0;
    std::condition_variable hold_released;
    std::shared_ptr<wav_sink> wav;
};

// Lives as long as the process: the module may still call in from a static
// destructor, after this library's own would have run.
pcm_state& pcm_shared() noexcept;

void set_pcm_error(pcm& p, const char* text) noexcept;

}  // namespace host
