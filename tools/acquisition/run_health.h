// The health of a run beside its count: the module's own count, the library's writer
// (queue fill, slowest disk work) and the disk's free space and runway, read into the
// run's state about once a second.
#pragma once

#include <cstdint>

#include "tools/acquisition/module_count.h"
#include "tools/acquisition/run_state.h"

namespace orvane::tools {

// Reads them for the acquisition on `data`; `bytesPerSecond` is the run's data rate (0 when
// unknown: no runway then).
void ReadRunHealth(int32_t data, const ModuleCount& moduleCount, double bytesPerSecond,
                   RunState* state);

// Once the run has stopped and the module was asked for its count one last time
// (`answered`): the loss, its count (up to the library's target `libraryTarget`, 0 for
// none: the library takes no more) less what was received. Not measured where the module
// did not answer or its count is below what arrived; `lossNote` says why not.
void MeasureLoss(const ModuleCount& moduleCount, bool answered, uint64_t libraryTarget,
                 RunState* state);

}  // namespace orvane::tools
