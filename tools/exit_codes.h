// The exit codes of orvane-log. Scripts tell the failures apart by them, so the numbers
// are part of the tool's interface and are listed in its --help text.
#pragma once

namespace orvane::tools {

enum ExitCode : int {
    kExitOk = 0,
    // Anything not listed below: a file that cannot be read or written, a lost connection.
    kExitFailure = 1,
    // The command line was wrong (CLI11 reports the details).
    kExitBadArguments = 2,
    // The module cannot be reached: no connection, or no answer to a query.
    kExitUnreachable = 3,
    // The start was refused: the module did not take the scan settings, the output folder
    // cannot be made, or the library did not start logging.
    kExitStartRefused = 4,
    // The files do not hold exactly what the embedded module sent (or what was received).
    kExitVerifyFailed = 5,
    // The acquisition ended before its target or duration: the module stopped sending or
    // dropped the connection. The files hold what arrived.
    kExitEndedEarly = 6,
};

// One line per code, for the help text.
inline const char* ExitCodeHelp() {
    return "Exit codes: 0 ok, 1 other failure, 2 bad arguments, 3 module unreachable,\n"
           "4 start refused, 5 files do not match what was sent, 6 acquisition ended early.";
}

}  // namespace orvane::tools
