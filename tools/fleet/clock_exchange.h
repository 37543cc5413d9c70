// The clock of a service as the coordinator measures it, the NTP way: the coordinator's
// send time t1, the service's receive time t2 and answer time t3, the coordinator's
// receive time t4. The service's clock is ahead by ((t2 - t1) + (t3 - t4)) / 2, known
// within half the round trip (t4 - t1) - (t3 - t2); of several exchanges the one with the
// least round trip is the one to keep (the least queueing on the way).
#pragma once

#include <vector>

#include "tools/base/json.h"

namespace orvane::tools::fleet {

// This host's wall clock, in seconds since 1970-01-01 00:00 UTC.
double UtcNow();

struct ClockExchange {
    double t1 = 0, t2 = 0, t3 = 0, t4 = 0;

    double Offset() const { return ((t2 - t1) + (t3 - t4)) / 2; }
    double RoundTrip() const { return (t4 - t1) - (t3 - t2); }
    Json ToJson() const;
};

// The exchange with the least round trip; false when there is none.
bool BestExchange(const std::vector<ClockExchange>& exchanges, ClockExchange* best);

// {"offset", "error" (half the best round trip), "exchanges": [{"t1".."t4"}...]}, with null
// offset and error when no exchange came back.
Json ClockJson(const std::vector<ClockExchange>& exchanges);

}  // namespace orvane::tools::fleet
