// Control of the log stand-in: every __android_log_print line is captured with
// its priority and tag, and can be echoed in the platform's logcat line form.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace host {

struct log_line {
    int priority;
    std::string tag;
    std::string text;  // the formatted message, exactly as formatted
};

void log_reset();
std::vector<log_line> log_lines();
// Echoes each line as "D usb_audio_hw: text" (the priority letter, the tag, the
// text) to stream; nullptr stops it.
void log_echo(std::FILE* stream);

}  // namespace host
