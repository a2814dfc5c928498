// The two pictures of what reached the card, drawn by well-kept tools: the
// spectrum by gnuplot from the tool's own averaged FFT, the spectrogram by sox.
#pragma once

#include <string>

#include "tools/audio.h"

namespace harness {

// Writes spectrum_png and spectrogram_png from the WAV at wav (a holds the
// same audio). Each picture appears under its name only when whole. Returns
// the problems, one line each; empty when both were drawn.
std::string draw_pictures(const audio& a, const std::string& wav, const std::string& title,
                          const std::string& spectrum_png, const std::string& spectrogram_png);

}  // namespace harness
