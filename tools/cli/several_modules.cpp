// orvane-log run with several modules (a run file, several --address, --modules N): one
// folder per module below the run's folder, one run metadata, one summary with a row per
// module and a total. A line typed during the run sets a marker.
#include "tools/cli/several_modules.h"

#include <chrono>
#include <cstdio>

#include "tools/acquisition/lab_run.h"
#include "tools/acquisition/run_folder.h"
#include "tools/acquisition/typed_markers.h"
#include "tools/base/exit_codes.h"
#include "tools/base/interrupt.h"
#include "tools/base/messages.h"
#include "tools/views/lab_view.h"

namespace orvane::tools {

// Returns kExitStartRefused when the folder cannot be prepared, the view's own code when the view
// does not open, and otherwise the exit code of the run. A run that does not start still goes
// through Finish, the summary and the exit code, so a refused start is reported the same way as a
// failure later on.
int RunSeveralModules(const RunPlan& plan) {
    const RunOptions& options = plan.run;
    std::string folder, error;
    if (!PrepareFolder(options.folder, &folder, &error)) {
        PrintError(error);
        return kExitStartRefused;
    }
    // Progress and messages on standard error; standard output holds the summary alone.
    std::FILE* progressOut = stderr;
    // Shared because the view is handed the run as well; `run` is just a shorter name for the same
    // object.
    auto shared = std::make_shared<LabRun>(plan, folder);
    LabRun& run = *shared;
    LabView view;
    // Open gets the address of this pointer and may exchange the flag, so Watch's condition reads
    // `stop` only afterwards.
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    // The view opens before Start, so when it fails the function returns without having started a
    // module.
    const int opened = view.Open(options, shared, &stop);
    if (opened != kExitOk) return opened;
    const bool started = run.Start();
    if (started && !options.quiet) {
        std::fprintf(progressOut,
                     "Logging %zu modules into %s (Ctrl-C stops; a line typed here sets a "
                     "marker)\n",
                     plan.modules.size(), folder.c_str());
        std::fflush(progressOut);
    }
    if (started) {
        // The callback holds references to locals of this function. Its object lives only in this
        // block, so it is gone before Finish is called.
        TypedMarkers typed([&](const std::string& text) {
            Json marker;
            std::string why;
            if (!run.Mark(text, &marker, &why)) {
                PrintError("no marker: " + why);
                return;
            }
            std::string positions;
            // Keys and items run in parallel: {"a": 1200, "b": 1184} becomes "a 1200, b 1184".
            const Json& at = marker["positions"];
            for (size_t i = 0; i < at.items().size(); ++i) {
                positions += (i ? ", " : "") + at.keys()[i] + " " +
                             std::to_string(at.items()[i].AsInteger());
            }
            std::fprintf(progressOut, "Marker: \"%s\" at %s\n", text.c_str(), positions.c_str());
            std::fflush(progressOut);
        });
        // Starting from now puts the first progress line at least a second into the run.
        auto lastLine = std::chrono::steady_clock::now();
        // The first function ends the watch, on Ctrl-C or on the shared flag; the second only
        // prints.
        run.Watch([&] { return Interrupted() || stop->load(); },
                  [&] {
                      const auto now = std::chrono::steady_clock::now();
                      // A call 0.9 s after the last line prints nothing and leaves lastLine alone;
                      // one at 1.2 s prints, and the next line then waits until 2.2 s.
                      if (options.quiet || now - lastLine < std::chrono::seconds(1)) return;
                      lastLine = now;
                      std::fprintf(progressOut, "%s\n", run.ProgressLine().c_str());
                      std::fflush(progressOut);
                  });
    }
    // Outside the block above, so it also runs after a failed Start and comes before the summary
    // and exit code are read.
    run.Finish();
    if (options.json) {
        std::printf("%s\n", run.Summary().Write(2).c_str());
        std::fflush(stdout);
    } else {
        run.PrintSummary();
    }
    const int code = run.ExitCode();
    if (code != kExitOk) {
        PrintError("not every module did its run (exit code " + std::to_string(code) +
                   " is that of the first one that did not; the summary has each)");
    }
    // Comes after the summary is out, and the code is already fixed, so lingering delays the exit
    // but does not alter its result.
    view.Linger(options);
    return code;
}

}  // namespace orvane::tools
