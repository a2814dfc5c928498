// Where the harness finds the module and the card profiles: beside its own
// binary, at paths relative to it, so an installed tree runs from wherever it
// was put and the build tree (which mirrors the installed layout) from there.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tools/install_paths.h"

namespace harness {

namespace {

// The running binary's folder, through the kernel's link; "." if it cannot be read.
std::string binary_dir() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
    if (n <= 0 || size_t(n) >= path.size()) return ".";
    path.resize(size_t(n));
    return path.substr(0, path.rfind('/'));
}

std::string from_env_or_binary(const char* variable, const char* relative) {
    const char* set = std::getenv(variable);
    if (set != nullptr && *set != '\0') return set;
    return binary_dir() + "/" + relative;
}

}  // namespace

std::string shipped_cards_dir() {
    return from_env_or_binary("KORVANE_CARDS", KORVANE_CARDS_FROM_BIN);
}

std::string module_path(const options& o) {
    const std::string path =
        !o.module.empty() ? o.module : from_env_or_binary("KORVANE_MODULE", KORVANE_MODULE_FROM_BIN);
    return path.find('/') == std::string::npos ? "./" + path : path;
}

}  // namespace harness
