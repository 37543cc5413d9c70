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
    // The module cannot be reached: no connection within the time limit, a host name that
    // is not known, or no answer to a query or to the scan settings, whichever command met
    // it.
    kExitUnreachable = 3,
    // The start was refused: the output folder cannot be made or written, the module
    // answered but did not take the scan settings, or the library did not start logging.
    kExitStartRefused = 4,
    // The files do not hold exactly what the embedded module sent (or what was received).
    kExitVerifyFailed = 5,
    // The acquisition ended before its target or duration: the module stopped sending or
    // dropped the connection. The files hold what arrived.
    kExitEndedEarly = 6,
    // The run received no sample at all (the module never sent, or sends to another host).
    kExitNoData = 7,
    // The module lost samples: its own count of what it acquired is above the count
    // received (its buffer overflowed while the host did not take the data in time). The
    // files hold what arrived.
    kExitSamplesLost = 8,
    // The disk of the files is full: the library's writer stopped there (or where the room
    // kept for the run file began) and the acquisition ended. The files hold what fitted,
    // in whole scans, and the summary and the run file say how much.
    kExitDiskFull = 9,
    // Ctrl-C (or SIGTERM, SIGHUP, a closed output pipe), whenever it came: while
    // connecting, during a command, or while logging (the files are then closed, end on a
    // whole scan and are checked like any others).
    kExitInterrupted = 130,
};

// One line per code, for the help text.
inline const char* ExitCodeHelp() {
    return "Exit codes: 0 ok, 1 other failure, 2 bad arguments, 3 module unreachable or not\n"
           "answering, 4 start refused, 5 files do not match what was sent, 6 acquisition\n"
           "ended early, 7 no data received, 8 the module lost samples, 9 disk full, 130\n"
           "interrupted"
           " (Ctrl-C, SIGTERM, SIGHUP or a closed output pipe), whenever it came.";
}

}  // namespace orvane::tools
