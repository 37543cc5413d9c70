// The jobs of orvane-log. Each returns the process's exit code (exit_codes.h); results
// go to standard output, messages to standard error.
#pragma once

#include <string>

#include "tools/files/file_options.h"
#include "tools/run/info_options.h"
#include "tools/run/run_options.h"
#include "tools/service/serve_options.h"

namespace orvane::tools {

int RunLogging(const RunOptions& options);
int ShowInfo(const InfoOptions& options);
int DumpCsv(const DumpOptions& options);
int PlotSvg(const PlotCommandOptions& options);
int ExportFile(const ExportOptions& options);
int ServeRuns(const ServiceOptions& options);

struct RunPlan;
// orvane-log run with several modules.
int RunSeveralModules(const RunPlan& plan);

// "orvane-log: <message>" on standard error.
void PrintError(const std::string& message);
// The last message PrintError printed (from the main thread), for a JSON object that
// reports a failure; empty when none.
const std::string& LastError();

// Why the library's last call on this thread failed, as GetOrvaneLastError tells it.
std::string LibraryReason();

}  // namespace orvane::tools
