// Where the harness finds the module and the card profiles: beside its own
// binary, installed or in the build tree, unless the environment names others.
#pragma once

#include <string>

#include "tools/cli.h"

namespace harness {

// The folder of the shipped card profiles: $KORVANE_CARDS, or beside the binary.
std::string shipped_cards_dir();

// The module to load: --module, else $KORVANE_MODULE, else the one beside the
// binary. A bare file name is the one in the current folder, as a user means
// it, not a library the loader would look for on its own path.
std::string module_path(const options& o);

}  // namespace harness
