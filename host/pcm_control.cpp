// The tests' side of the PCM stand-in: what it recorded, and the faults and
// modes it is told to play.
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/card_format.h"
#include "host/export.h"
#include "host/pcm_state.h"

namespace host {

HOST_API void pcm_reset() {
    pcm_state& s = pcm_shared();
    // Taken out under the lock and freed after it: the WAV file is finalised as
    // its sink goes, and no file is written under the lock.
    std::map<const pcm*, std::unique_ptr<pcm>> leftovers;
    std::shared_ptr<wav_sink> wav;
    // Must stay below leftovers and wav: locals are destroyed in reverse order, so the mutex is
    // released before the handles and the sink go.
    std::lock_guard<std::mutex> lock(s.mutex);
    leftovers.swap(s.live);
    wav.swap(s.wav);
    s.calls.clear();
    // Numbering restarts at 0, so the records that name handles by number (calls, played, order,
    // loop_runs) are emptied under the same lock; an old track 0 would otherwise mix with the next
    // handle's.
    s.next_id = 0;
    s.fail_open = false;
    s.fail_open_text.clear();
    s.fail_writes_from = 0;
    s.fail_writes_error = 0;
    s.writes = 0;
    s.fail_reads_from = 0;
    s.fail_reads_error = 0;
    s.reads = 0;
    s.capture = nullptr;
    s.captured = 0;
    for (auto& offers : s.offers) offers.clear();
    s.played.clear();
    s.order.clear();
    s.real_time = false;
    s.underruns = 0;
    s.loop_delay_ns = -1;
    s.loop_runs.clear();
    s.unplugged = false;
    s.hold_writes = s.hold_reads = false;
    s.hold_released.notify_all();
}

HOST_API std::vector<pcm_call> pcm_calls() {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The returned copy is built before the lock is released, so the caller gets a consistent
    // snapshot that later calls do not change.
    return s.calls;
}

HOST_API std::vector<pcm_call> pcm_calls(pcm_op op) {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<pcm_call> picked;
    for (const pcm_call& call : s.calls) {
        if (call.op == op) picked.push_back(call);
    }
    return picked;
}

HOST_API void pcm_fail_open(const char* error_text) {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The flag is kept apart from the text, so an empty error_text still makes opens fail; nullptr
    // alone turns the fault off.
    s.fail_open = error_text != nullptr;
    s.fail_open_text = error_text != nullptr ? error_text : "";
}

// s.writes is left running, so from_nth counts writes already made: with five behind it, a
// from_nth of 3 covers the very next write.
HOST_API void pcm_fail_writes(unsigned from_nth, int error) {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.fail_writes_from = from_nth;
    // A failing write must not read as success, whichever sign it was given in.
    s.fail_writes_error = error == 0 ? -EIO : -std::abs(error);
}

HOST_API void pcm_fail_reads(unsigned from_nth, int error) {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.fail_reads_from = from_nth;
    // Normalised as for writes: 5 and -5 both store -5, and 0 becomes -EIO.
    s.fail_reads_error = error == 0 ? -EIO : -std::abs(error);
}

HOST_API void pcm_card_offers(unsigned direction, std::vector<card_altset> altsets) {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Only the PCM_IN bit picks the slot, 1 for capture and 0 for playback; other flags in
    // direction are ignored.
    s.offers[(direction & PCM_IN) != 0 ? 1 : 0] = std::move(altsets);
}

HOST_API void pcm_capture(capture_signal signal) {
    // An empty signal is passed on as nullptr: wrapped in the lambda it would look set, and
    // calling it would throw std::bad_function_call.
    if (!signal) return pcm_capture_wide(nullptr);
    pcm_capture_wide([signal](uint64_t frame, unsigned channel) { return widened(signal(frame, channel)); });
}

HOST_API void pcm_capture_wide(wide_capture_signal signal) {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.capture = std::move(signal);
}

namespace {

// The top 16 bits of each of a track's samples from byte at on, for count bytes.
void append_top16(const played_track& t, size_t at, size_t count, std::vector<int16_t>* out) {
    const unsigned width = card_sample_bytes(t.format);
    out->reserve(out->size() + count / width);
    // Stops before a partial sample at the end: 8 bytes of a 3-byte format give two samples and
    // leave 2 bytes unread.
    for (size_t i = at; i + width <= at + count; i += width)
        out->push_back(top16(card_sample_get(t.format, t.bytes.data() + i)));
}

}  // namespace

HOST_API std::vector<int16_t> pcm_played(int handle) {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<int16_t> samples;
    // find, not operator[], so that asking for an unknown handle returns nothing and adds no empty
    // track to the state.
    const auto it = s.played.find(handle);
    if (it != s.played.end()) append_top16(it->second, 0, it->second.bytes.size(), &samples);
    return samples;
}

HOST_API std::vector<int16_t> pcm_played() {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<int16_t> all;
    std::map<int, size_t> taken;  // per handle, how far the runs so far reached
    // Rebuilds the write order across handles. If handle 0 played 4 bytes, handle 1 played 8 and
    // handle 0 another 4, taken[0] is 4 at the third run, which therefore starts at byte 4 of
    // track 0. Each run needs its track in s.played, as at() throws without one.
    for (const played_run& run : s.order) {
        size_t& from = taken[run.handle];
        append_top16(s.played.at(run.handle), from, run.bytes, &all);
        from += run.bytes;
    }
    return all;
}

HOST_API std::vector<uint8_t> pcm_played_bytes(int handle) {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto it = s.played.find(handle);
    return it == s.played.end() ? std::vector<uint8_t>() : it->second.bytes;
}

HOST_API void pcm_real_time(bool on) {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.real_time = on;
}

HOST_API void pcm_loopback(int64_t delay_ns) {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.loop_delay_ns = delay_ns;
}

HOST_API void pcm_wav(const char* path) {
    std::shared_ptr<wav_sink> next;
    // The sink is made before the lock is taken, which keeps its construction out of the locked
    // section. With no path next stays null, and the swap leaves no sink in place.
    if (path != nullptr && *path != '\0') next = std::make_shared<wav_sink>(path);
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    next.swap(s.wav);  // the previous sink is finalised as it goes, after the lock
}

HOST_API void pcm_unplug(bool unplugged) {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.unplugged = unplugged;
    if (unplugged) {
        // Plugging back does not undo these marks, so handles that were open at the unplug stay
        // dead while new ones start with gone false.
        for (auto& live : s.live) live.second->gone = true;
    }
}

HOST_API void pcm_hold(pcm_op op, bool on) {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    (op == pcm_op::read ? s.hold_reads : s.hold_writes) = on;
    // Held reads and writes wait on the same condition variable, so all are woken; notify_one
    // could pick a thread whose own flag is still on.
    if (!on) s.hold_released.notify_all();
}

HOST_API unsigned pcm_held(pcm_op op) {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return op == pcm_op::read ? s.held_reads : s.held_writes;
}

HOST_API unsigned pcm_underruns() {
    pcm_state& s = pcm_shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.underruns;
}

HOST_API void pcm_drain() {
    // Becomes the latest drain time over the open playback handles; with none open it stays 0 and
    // there is nothing to wait for.
    int64_t until = 0;
    {
        pcm_state& s = pcm_shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.real_time) return;
        for (const auto& live : s.live)
            if ((live.second->flags & PCM_IN) == 0)
                until = std::max(until, live.second->clock.drained_ns());
    }
    // Sleeps after the block has released the mutex, so other PCM calls can go on meanwhile. The
    // deadline is a snapshot: frames written during the sleep do not extend it.
    if (until > monotonic_ns()) sleep_until_ns(until);
}

}  // namespace host
