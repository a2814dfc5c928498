// Control of the PCM stand-in, for tests and tools. The stand-in records every
// call the module makes, can be told to fail, and behind it sits a simulated card
// that keeps what reached it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pcm.h"

namespace host {

enum class pcm_op { open, is_ready, get_error, write, read, close };

struct pcm_call {
    pcm_op op;
    int handle;  // handles are numbered 0, 1, 2, ... in the order pcm_open made them
    // open only:
    unsigned card = 0, device = 0, flags = 0;
    pcm_config config{};  // a copy of what the module passed
    // write and read: the byte count asked for
    unsigned bytes = 0;
    // is_ready, write, read and close: what the stand-in returned
    int result = 0;
};

// Forgets calls, faults and everything the card kept; fast mode, no WAV.
void pcm_reset();

std::vector<pcm_call> pcm_calls();
std::vector<pcm_call> pcm_calls(pcm_op op);

// From now on every pcm_open yields a handle that is not ready and whose
// pcm_get_error() is error_text; nullptr makes opens succeed again.
void pcm_fail_open(const char* error_text);
// The nth write (1-based, counted since pcm_reset) and every later one return
// error (a negative errno) and reach no card. 0 turns it off.
void pcm_fail_writes(unsigned from_nth, int error);

// The nth read (1-based, counted since pcm_reset) and every later one return
// error and capture nothing. 0 turns it off.
void pcm_fail_reads(unsigned from_nth, int error);

// A layout the card offers in one direction: a format and a channel count.
struct card_altset {
    pcm_format format;
    unsigned channels;
};
// What the card offers in direction (PCM_OUT or PCM_IN): an open there whose
// format and channel count are not in altsets yields a handle that is not ready,
// "cannot set hw params: Invalid argument", as the kernel refuses hardware
// parameters its card lacks. Empty (the default, and after pcm_reset): anything.
void pcm_card_offers(unsigned direction, std::vector<card_altset> altsets);

// What the card captures: sample(frame, channel) for frame n of the card's
// capture stream, counted over every capture handle since pcm_reset, so the card
// keeps its clock across standby. Unset (the default): silence. The 16-bit value
// goes in the top 16 bits of the card's format, its low bits 0.
using capture_signal = std::function<int16_t(uint64_t frame, unsigned channel)>;
void pcm_capture(capture_signal signal);
// The same with a left-justified 32-bit sample, of which the card's format takes
// the top bits (16 for S16, 24 for the 24-bit formats, all 32 for S32): a
// capture with bits below the top 16.
using wide_capture_signal = std::function<int32_t(uint64_t frame, unsigned channel)>;
void pcm_capture_wide(wide_capture_signal signal);

// Interleaved samples that reached the card through one handle, or through every
// playback handle in the order they were written: each sample's top 16 bits,
// whatever the handle's format (exactly the samples written for S16_LE).
std::vector<int16_t> pcm_played(int handle);
std::vector<int16_t> pcm_played();
// The bytes that reached the card through one handle, as they were written.
std::vector<uint8_t> pcm_played_bytes(int handle);

// Real time: a write blocks until the card, playing at its rate, has room for it,
// as a card with period_size x period_count frames of buffer would, and a read
// until the card has recorded what it asks for. Off (the default) both return at
// once.
void pcm_real_time(bool on);
// A loop cable on the simulated card, in real time: from now on each frame the
// card captures is the frame its playback played delay_ns before (channel for
// channel; silence past the played channels and wherever nothing played then),
// in place of pcm_capture's signal. Negative (the default, and after pcm_reset): off.
void pcm_loopback(int64_t delay_ns);
// Also keep what reaches the card in a WAV file at the card's rate, channel
// count and sample width (8-, 16-, 24- or 32-bit PCM), written at pcm_close.
// nullptr or "" stops it.
void pcm_wav(const char* path);
// Writes that arrived later than the card needed them, in real-time mode.
unsigned pcm_underruns();
// In real time, waits until the card has played every frame written to its open
// playback handles, as a player drains a card before it closes; at once otherwise.
void pcm_drain();

// The card unplugged (true) and plugged back (false). Unplugged, every open
// yields a handle that is not ready and every read and write fails with
// -ENODEV; a handle opened before the unplug stays dead after the plug back, as
// a real device node does, until it is closed and opened again.
void pcm_unplug(bool unplugged);

// On, every pcm_write (op::write) or pcm_read (op::read) blocks, before it
// touches the card, until it is turned off again (or pcm_reset): the caller
// holds whatever locks it holds for as long as the test wants.
void pcm_hold(pcm_op op, bool on);
// How many calls of op are blocked in pcm_hold right now.
unsigned pcm_held(pcm_op op);

}  // namespace host
