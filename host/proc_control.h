// Control of the kernel-files seam. Paths under "/proc/asound/" that the module
// opens are served from a folder of fixtures instead, laid out as the kernel lays
// them out ("card1/stream0", "usb_audio_info"). The environment variable
// KORVANE_PROC_ASOUND names such a folder for tools. Without one, the real files
// are read.
#pragma once

namespace host {

// nullptr serves the real files again.
void proc_asound_root(const char* dir);

}  // namespace host
