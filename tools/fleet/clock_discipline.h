// How this host's clock is kept, as chrony tells it (chronyc -c tracking): its source, its
// stratum, how far off the system clock is and within what error, and the leap status;
// "unknown" where chrony does not run. The service records it at each run's start and end.
#pragma once

#include <string>

#include "tools/base/json.h"

namespace orvane::tools::fleet {

// {"discipline": "chrony", "source", "stratum", "offset", "error", "leap"}, or
// {"discipline": "unknown"}. Waits on chronyc for a few seconds at most.
Json ClockDiscipline();

// The same from one line of chronyc's CSV tracking report; "unknown" for another line.
Json DisciplineOfTracking(const std::string& csv);

}  // namespace orvane::tools::fleet
