/*
 * Turns a run's options into the plans of its stages. PlanModuleRun gathers the scan's shape once
 * and copies it into the configure, watch and end parts, so that all three count alike, and takes
 * the live view's part from ServePlanOf. LibraryTarget works on such a shape and gives its target
 * as a 32-bit count.
 */
#include "tools/acquisition/stage_plan.h"

#include "tools/records/run_scales.h"

namespace orvane::tools {

uint32_t LibraryTarget(const ScanShape& shape) {
    const uint64_t units = shape.targetScans * shape.PerScan();
    // With 8 channels, 536,870,911 scans make 4,294,967,288 samples and fit; one scan more makes
    // 2^32 and gives 0. A shape without a target gives 0 too.
    return units <= 0xFFFFFFFFull ? static_cast<uint32_t>(units) : 0;
}

ServePlan ServePlanOf(const RunOptions& options) {
    ServePlan plan{options.serve, options.serveToken, options.serveLinger, {}};
    // A --volts that contradicts the run's scales was refused with the options (the view
    // would show codes).
    std::string error;
    // Neither the result nor `error` is looked at: the view gets whatever this call leaves in
    // plan.scale.
    ScaleForLiveView(options.scales, "--calibration " + options.calibration, options.volts,
                     options.unsignedCodes, options.channels, &plan.scale, &error);
    return plan;
}

ModuleRunPlan PlanModuleRun(const RunOptions& options) {
    ScanShape shape;
    shape.channels = options.channels;
    shape.rate = options.rate;
    shape.packetMode = options.packetMode();
    shape.targetScans = options.TargetScans();
    shape.durationScans = options.DurationScans();
    shape.seconds = options.seconds;

    ModuleRunPlan plan;
    plan.connect = {options.folder, options.libraryLog, options.module};
    plan.configure.shape = shape;
    plan.configure.gain = options.gain;
    plan.configure.trigger = options.trigger;
    plan.configure.scanMode = options.scanMode;
    plan.configure.acqMode = options.acqMode;
    plan.configure.fileMinutes = options.fileMinutes;
    plan.configure.fileMib = options.fileMib;
    plan.configure.folderMode = options.folderMode;
    plan.configure.zeroWaitPoll = options.zeroWaitPoll;
    plan.configure.scales = options.scales;
    plan.configure.ringSamples = options.ringSamples;
    // These braces fill the fields in their declared order, so a field moved in the header must
    // move here too.
    plan.watch = {shape, options.stallSeconds};
    plan.end = {shape, options.stallSeconds};
    plan.report = {options.quiet, options.json, options.packetMode() ? "packets" : "samples"};
    plan.serve = ServePlanOf(options);
    plan.commandLine = options.commandLine;
    return plan;
}

}  // namespace orvane::tools
