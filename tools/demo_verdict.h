// The demo's last line: which of the checks its reports made passed.
#pragma once

#include <string>

#include "tools/report_figures.h"

namespace harness {

// "verdict     all 3 checks passed: ..." from the play and record parts'
// figures; a check not measured (--fast, a run too short or stopped early) is
// named apart.
std::string demo_verdict(const play_result& played, const play_figures& play,
                         const record_figures& record);

}  // namespace harness
