// The benchmark sections. Each runs its measurements, adds its rows and its data checks to
// the report, and cleans up after itself.
#pragma once

#include "bench/context.h"

namespace orvane::bench {

void RunThroughput(Context& context);
void RunRoundTrip(Context& context);
void RunScaling(Context& context);
void RunPolling(Context& context);
void RunMemory(Context& context);
void RunLogRate(Context& context);
void RunStall(Context& context);
void RunTap(Context& context);

}  // namespace orvane::bench
