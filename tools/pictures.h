// The two pictures of what reached the card, drawn by well-kept tools: the
// spectrum by gnuplot from the tool's own averaged FFT, the spectrogram by sox.
#pragma once

#include <string>
#include <vector>

#include "tools/audio.h"

namespace harness {

// Writes spectrum_png and spectrogram_png from the WAV at wav (a holds the
// same audio). Each picture appears under its name only when whole. Returns
// the problems, one line each; empty when both were drawn.
// Runs a program by name with its arguments as given: no shell sees them.
// Its output goes to /dev/null; false with *why.
bool run(const std::vector<std::string>& args, std::string* why);
// gnuplot takes its script on the command line; quotes in a title are dropped
// so the script stays the one written here.
std::string quoted(std::string s);
// Whether gnuplot can be given path as a quoted name.
bool plain_path(const std::string& path);

std::string draw_pictures(const audio& a, const std::string& wav, const std::string& title,
                          const std::string& spectrum_png, const std::string& spectrogram_png);

}  // namespace harness
