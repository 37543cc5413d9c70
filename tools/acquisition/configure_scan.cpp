#include "tools/acquisition/configure_scan.h"

#include <cmath>
#include <cstdint>
#include <mutex>

#include "OrvaneLogger/orvane.h"
#include "tools/base/exit_codes.h"
#include "tools/base/interrupt.h"
#include "tools/base/messages.h"

namespace orvane::tools {

namespace {

constexpr int32_t kRunPollWaitMs = 1;

}  // namespace

int ConfigureLogging(const ModuleSession& session, const ConfigurePlan& plan,
                     const std::string& folder) {
    const std::string during = "configuring " + session.Description();
    if (Interrupted()) return ReportInterrupted(during);
    if (!SetScanParam(session.command(), static_cast<int16_t>(plan.shape.channels),
                      static_cast<int16_t>(plan.gain), static_cast<int16_t>(plan.trigger),
                      plan.shape.rate, LibraryTarget(plan.shape),
                      static_cast<int16_t>(plan.scanMode), static_cast<int16_t>(plan.acqMode))) {
        // A command cut short by Ctrl-C fails like one to a module that went away.
        if (Interrupted()) return ReportInterrupted(during);
        // A module that answers a query refused the settings; one that does not is gone.
        int16_t c = 0, g = 0, t = 0, s = 0, a = 0;
        int32_t r = 0;
        uint32_t n = 0;
        if (!GetScanParam(session.command(), &c, &g, &t, &r, &n, &s, &a)) {
            if (Interrupted()) return ReportInterrupted(during);
            PrintError(session.Description() +
                       " does not answer (the scan settings got no reply: " + LibraryReason() +
                       ")");
            return kExitUnreachable;
        }
        PrintError(session.Description() + " did not take the scan settings");
        return kExitStartRefused;
    }
    if (Interrupted()) return ReportInterrupted(during);
    if (!SetlogfolderConfig(session.command(), 0, plan.folderMode)) {
        PrintError("the library refused the folder mode: " + LibraryReason());
        return kExitStartRefused;
    }
    // The waiting poll costs a receive at most a millisecond and spares a core.
    SetDataPollWait(plan.zeroWaitPoll ? 0 : kRunPollWaitMs);
    if (!SetSampleTapSize(session.data(), plan.ringSamples)) {
        PrintError("the library refused the ring of live samples: " + LibraryReason());
        return kExitStartRefused;
    }
    if (StartLogger(session.command(), session.data(), folder.c_str(), plan.fileMinutes) != 1) {
        if (Interrupted()) return ReportInterrupted(during);
        PrintError("the library refused to start logging from " + session.Description() + ": " +
                   LibraryReason());
        return kExitStartRefused;
    }
    // The size limit holds from the first file on: it is set before the scan starts.
    const auto fileKib = static_cast<uint32_t>(std::lround(plan.fileMib * 1024.0));
    if (fileKib != 0 && SetFileSizeLimit(session.data(), fileKib) != 1) {
        PrintError("the library refused the files' size limit: " + LibraryReason());
        StopLogger(session.command(), session.data());
        return kExitStartRefused;
    }
    return kExitOk;
}

void StartScan(const ModuleSession& session) {
    StartQuelmScan(session.command());
}

int StartLogging(const ModuleSession& session, const ConfigurePlan& plan,
                 const std::string& folder) {
    const int code = ConfigureLogging(session, plan, folder);
    if (code != kExitOk) return code;
    StartScan(session);
    if (Interrupted()) return ReportInterrupted("starting the scan of " + session.Description());
    return kExitOk;
}

}  // namespace orvane::tools
