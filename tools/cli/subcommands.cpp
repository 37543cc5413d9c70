// The subcommands of orvane-log, one row each: its name, its line in --help, its options and
// its job. A new subcommand is its own cli/<name>_command.{h,cpp} and a row here.
#include "tools/cli/subcommands.h"

#include "tools/catalog/catalog_jobs.h"
#include "tools/cli/catalog_command.h"
#include "tools/cli/dump_command.h"
#include "tools/cli/export_command.h"
#include "tools/cli/fleet_command.h"
#include "tools/cli/info_command.h"
#include "tools/cli/plot_command.h"
#include "tools/cli/run_command.h"
#include "tools/cli/serve_command.h"
#include "tools/cli/tap_command.h"

namespace orvane::tools {

// Each row's two functions share one std::any: the adder emplaces the options struct in it, the
// parser fills that, and the run function casts it back. Both must name the same Options type, or
// std::any_cast throws std::bad_any_cast when the subcommand runs. The run row gives AddRunOptions
// directly, without the OptionsAdder wrapper that drops the arguments. The catalog and collect
// rows share CatalogOptions but add and run it differently. The extern declaration in the header
// gives this const table external linkage. It is filled at program start, so static initialisers
// in other files must not read it.
const std::vector<Subcommand> kSubcommands = {
    {"run",
     "Connect to a module, configure the scan, log into a folder until the target, the "
     "duration or Ctrl-C, then summarise the files",
     AddRunOptions, RunFunction<RunOptions, RunLogging>},
    {"info", "Show the module's identity, scan settings, analog and digital inputs",
     OptionsAdder<InfoOptions, AddInfoOptions>, RunFunction<InfoOptions, ShowInfo>},
    {"dump",
     "Write samples as CSV: a header row, then one row per scan with its number, its time "
     "when the rate is known, and one column per channel",
     OptionsAdder<DumpOptions, AddDumpOptions>, RunFunction<DumpOptions, DumpCsv>},
    {"plot", "Draw the channels over time as an SVG picture",
     OptionsAdder<PlotCommandOptions, AddPlotOptions>, RunFunction<PlotCommandOptions, PlotSvg>},
    {"export",
     "Write a run's samples into a file that analysis tools open directly: --hdf5 for HDF5 "
     "(raw codes, scans x channels, with the run's description as attributes)",
     OptionsAdder<ExportOptions, AddExportOptions>, RunFunction<ExportOptions, ExportFile>},
    {"serve",
     "Run as a service that holds no run until asked: an HTTP API (JSON) starts, lists, "
     "marks and stops runs of one or more modules; SIGTERM ends every run cleanly",
     OptionsAdder<ServeCommandOptions, AddServeOptions>, RunFunction<ServeCommandOptions, Serve>},
    {"tap",
     "Write a module's live samples from a run's or the service's stream (URL) to standard "
     "output, as raw int16 or as CSV, until the acquisition ends",
     OptionsAdder<TapOptions, AddTapOptions>, RunFunction<TapOptions, WriteTap>},
    {"fleet",
     "Drive the services of a site as one through their MQTT broker: status, run FLEETFILE "
     "(every host's run, one summary), marker TEXT (on every module), stop",
     OptionsAdder<fleet::FleetOptions, AddFleetOptions>, RunFunction<fleet::FleetOptions, Fleet>},
    {"catalog",
     "Keep every run of the services given in one catalog (SQLite, or PostgreSQL with --db), "
     "reconciled with their API; show a run's loss ledger, or the ledger as metrics",
     OptionsAdder<CatalogOptions, AddCatalogOptions>, RunFunction<CatalogOptions, RunCatalog>},
    {"collect",
     "Copy every closed file of the services given to central storage (--to DIR), resuming "
     "cut copies, verifying each file's SHA-256 and marking it verified in the catalog",
     OptionsAdder<CatalogOptions, AddCollectOptions>, RunFunction<CatalogOptions, RunCollect>},
};

}  // namespace orvane::tools
