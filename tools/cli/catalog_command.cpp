/*
 * Declares the options of the catalog and collect commands on CLI11 objects, all bound to fields
 * of one CatalogOptions. Nothing is read while the functions run: CLI11 fills the fields and calls
 * the callbacks later, during parsing, so the options object must stay alive and in place until
 * then. Both commands share the database and service options through AddDatabaseOptions and then
 * add their own.
 */
#include "tools/cli/catalog_command.h"

#include <CLI/CLI.hpp>

#include "tools/base/exit_codes.h"
#include "tools/catalog/catalog_jobs.h"

namespace orvane::tools {

namespace {

void AddDatabaseOptions(CLI::App* command, CatalogOptions* options, const char* folderHelp) {
    // Without the catalog built in, the options are still declared, so --help keeps working and
    // says why the command is not available. The note is appended to the present description,
    // which must therefore be set before this call.
    if (!CatalogBuilt()) {
        command->description(command->get_description() +
                             " (not available in this build of orvane-log: it has no SQLite, "
                             "libpq or HTTP server)");
    }
    command->add_option("--db", options->db,
                        "The catalog: postgresql://USER@HOST[:PORT]/DATABASE (libpq; a "
                        "password from ~/.pgpass or PGPASSFILE), or a SQLite file. By default "
                        "the SQLite file orvane-catalog.sqlite in the folder");
    command->add_option("--folder", options->folder, folderHelp);
    command->add_option("--service", options->services,
                        "http://HOST:PORT of a service (orvane-log serve) to reconcile with; "
                        "again for more");
    // The order matters: with several files, ServicesOf gives the second file's token to the
    // second --service, and it refuses a count that differs from the number of services.
    command->add_option("--token-file", options->tokenFiles,
                        "The file holding a service's token: one for all services, or one for "
                        "each --service in the same order");
    // CLI11 takes the environment variable only when --token is not on the command line. A token
    // file, when given, replaces either one.
    command
        ->add_option("--token", options->token,
                     "The token of every service, when no --token-file is given")
        ->envname("ORVANE_LIVE_TOKEN");
    // The range runs from a tenth of a second to ten minutes, and a value outside it is a parse
    // error. The default shown in --help is whatever the field holds at this moment, so defaults
    // must be in place before the options are added.
    command
        ->add_option("--timeout", options->timeoutMs,
                     "Milliseconds to wait for each answer of a service")
        ->check(CLI::Range(100, 600000))
        ->capture_default_str();
}

}  // namespace

void AddCatalogOptions(CLI::App* command, CatalogOptions* options) {
    AddDatabaseOptions(command, options,
                       "The folder of the SQLite catalog when no --db is given (default: the "
                       "current folder)");
    command->footer(
        "Reconciles with each --service's GET /api/runs and its runs' files (sizes, SHA-256), so "
        "no run is missed after a gap. docs/catalog.md has the schema and the SQL for the "
        "common questions.\n\n" +
        std::string(ExitCodeHelp()));
    command->add_option("--broker", options->broker.url,
                        "mqtt://HOST[:PORT] or mqtts://HOST[:PORT]: follow the services' events "
                        "there until SIGTERM or Ctrl-C (each --service named URL#SITE/HOST)");
    command->add_option("--broker-user", options->broker.user, "The user at the broker");
    command->add_option("--broker-password-file", options->broker.passwordFile,
                        "The file whose first line is the broker user's password");
    command->add_option("--broker-ca", options->broker.caFile,
                        "The CA file that signs an mqtts broker's certificate");
    command
        ->add_option("--reconcile-seconds", options->reconcileSeconds,
                     "With --broker: every service reconciled this often, besides at the start "
                     "and after every reconnection")
        ->check(CLI::Range(1, 86400))
        ->capture_default_str();
    // The subcommand is optional: with neither show nor metrics on the command line, no callback
    // runs and `action` keeps the value it had. RUN is required only once show is named.
    CLI::App* show = command->add_subcommand(
        "show",
        "Print a run's loss ledger: per module, the samples acquired, logged on the "
        "host, copied and verified");
    show->add_option("RUN", options->run, "The run: its id, its folder's name, or SERVICE/ID")
        ->required();
    // Lets options of the parent command follow the subcommand, as in "catalog show 12 --db FILE";
    // without it, show would reject --db as unknown.
    show->fallthrough();
    // The lambda copies the pointer, not the options, so it writes to the caller's object after
    // this function has returned.
    show->callback([options] { options->action = "show"; });
    CLI::App* metrics =
        command->add_subcommand("metrics", "Print every module's ledger as Prometheus text");
    metrics->fallthrough();
    metrics->callback([options] { options->action = "metrics"; });
}

void AddCollectOptions(CLI::App* command, CatalogOptions* options) {
    AddDatabaseOptions(command, options,
                       "The folder of the SQLite catalog when no --db is given (default: the "
                       "--to folder)");
    // Parsing fails without --to, so the command never runs without a destination given.
    command->add_option("--to", options->to, "The central storage: a folder")->required();
    command->add_flag("--recheck", options->recheck,
                      "Hash the copies already verified again, and copy again those that no "
                      "longer match (changed, cut short or gone)");
    command->footer(
        "Reconciles first, then copies each closed file not yet verified to "
        "DIR/HOST_PORT/run-ID/MODULE/PATH, resuming a cut copy, verifying its SHA-256 and "
        "marking it verified in the catalog; 5 when a file could not be gathered.\n\n" +
        std::string(ExitCodeHelp()));
}

}  // namespace orvane::tools
