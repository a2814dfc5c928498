// The kernel-files seam behind the open() interposers: maps "/proc/asound/..."
// into the fixture folder, when one is set, and opens through the kernel.
#pragma once

namespace host {

// Whether open's flags call for its mode argument (O_CREAT or O_TMPFILE).
bool open_takes_mode(int flags) noexcept;

// open()'s contract: a descriptor, or -1 with errno set. large_file adds
// O_LARGEFILE, as the 64-bit-offset entry points do.
int seam_open(const char* path, int flags, unsigned mode, bool large_file) noexcept;

}  // namespace host
