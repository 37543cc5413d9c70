// The benchmark sections. Each runs its measurements, adds its rows and its data checks to
// the report, and cleans up after itself.
#pragma once

#include <string>

#include "bench/context.h"

namespace orvane::bench {

void RunThroughput(Context& context);
void RunRoundTrip(Context& context);
void RunScaling(Context& context);
void RunPolling(Context& context);
void RunMemory(Context& context);
void RunLogRate(Context& context);
void RunStall(Context& context);
void RunAcquisitionCost(Context& context);

// The child process's side of the acquisition cost's memory reading (--memory-probe): runs
// the acquisitions `request` names and prints what they added; the exit status is 0 when
// every data check held.
int RunMemoryProbe(Context& context, const std::string& request);
void RunEdges(Context& context);
void RunTap(Context& context);

}  // namespace orvane::bench
