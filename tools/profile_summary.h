// One line about a card profile, for list.
#pragma once

#include <string>

#include "tools/card_profile.h"

namespace harness {

// The card's name, number, each direction's first formats, channels and rates,
// the properties it sets.
std::string profile_summary(const card_profile& p);

}  // namespace harness
