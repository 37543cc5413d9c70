#include "tools/acquisition/run_health.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "OrvaneLogger/orvane.h"

namespace orvane::tools {

void ReadRunHealth(int32_t data, const ModuleCount& moduleCount, double bytesPerSecond,
                   RunState* state) {
    uint64_t acquired = 0;
    if (moduleCount.Latest(&acquired)) {
        state->moduleCountKnown = true;
        state->moduleAcquired = acquired;
    }
    uint32_t queued = 0, size = 0;
    double slowestMs = 0.0;
    const int32_t found = GetWriterHealth(data, &queued, &size, &slowestMs);
    if (found >= 0) {
        state->queuedBytes = queued;
        state->queueBytes = size;
        state->slowestWriteMs = slowestMs;
    }
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(state->folder, error);
    if (error) {
        state->diskFreeBytes = state->runwaySeconds = -1.0;
        return;
    }
    state->diskFreeBytes = static_cast<double>(space.available);
    state->runwaySeconds = bytesPerSecond > 0 ? state->diskFreeBytes / bytesPerSecond : -1.0;
}

void MeasureLoss(const ModuleCount& moduleCount, bool answered, uint64_t libraryTarget,
                 RunState* state) {
    uint64_t acquired = 0;
    state->lossMeasured = false;
    if (!answered || !moduleCount.Latest(&acquired)) {
        state->lossNote = "the module did not report its count at the end";
        return;
    }
    state->moduleCountKnown = true;
    state->moduleAcquired = acquired;
    if (acquired < state->samples) {
        state->lossNote =
            "the module's count (" + std::to_string(acquired) + ") is below what arrived";
        return;
    }
    // The library takes no more than its target: what the module acquired beyond it (a
    // module that goes on past the target, or the moment before the stop reached it) was
    // never asked for, and is not lost.
    const uint64_t wanted =
        libraryTarget > 0 && acquired > libraryTarget ? libraryTarget : acquired;
    state->lossMeasured = true;
    state->samplesLost = wanted > state->samples ? wanted - state->samples : 0;
    state->lossNote.clear();
}

}  // namespace orvane::tools
