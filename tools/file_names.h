// What a file's name says: its extension, its folder.
#pragma once

#include <string>

namespace harness {

// Whether path ends in extension (".wav"), in any case.
bool has_extension(const std::string& path, const char* extension);
// ".mp3" of "a/b.mp3"; "" when the last part of the name has no dot.
std::string extension_of(const std::string& path);
// The folder a file of this name goes into: "a/" of "a/b.wav", "." of "b.wav".
std::string folder_of(const std::string& path);

}  // namespace harness
