// Control of the sleep seam: usleep as the module calls it is recorded here, so
// tests see the pacing without a clock.
#pragma once

#include <vector>

namespace host {

void sleep_reset();
// Every usleep argument since sleep_reset, in microseconds.
std::vector<unsigned long long> sleeps();
// On, usleep really sleeps (tools); off (the default), it only records.
void sleep_real(bool on);

}  // namespace host
