// The platform layer's interface for the programs beside the library: what the simulated module,
// the command-line host, the benchmarks and the tests need beyond the library's interface
// (platform/platform.h, which this header includes): the server side of sockets, sends that wait,
// process services and resource readings. It is built as its own static library (orvane_programs);
// the shared library never links it, so a backend can build the library without it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace orvane::platform {

// ---------------------------------------------------------------------------------------
// Sockets
// ---------------------------------------------------------------------------------------

// Sends all bytes, looping over partial sends; false when the connection fails. Used by
// programs beside the library (the simulated module, test clients), never by the library's own
// protocol code.
bool SendAll(Socket s, const void* data, int length);

// Waits up to timeoutMs (negative: forever) until `s` is readable. Results as the
// library's zero-wait polls: 1 ready, 0 not ready in the time, -1 the poll failed.
int WaitReadable(Socket s, int timeoutMs);

// A listening socket bound to the given address and port (address reuse on, so a
// restarted peer can bind at once), or -1.
Socket TcpListen(const char* address, uint16_t port, int backlog);
// Accepts one connection, or -1.
Socket Accept(Socket listener);
// The port a bound socket listens on (useful with port 0).
uint16_t LocalPort(Socket s);
// Shuts down both directions, so that a thread blocked in Recv on it wakes up.
void Shutdown(Socket s);
// Closes with a reset instead of an orderly close (SO_LINGER 0), for fault injection.
void AbortiveClose(Socket s);
// Turns off Nagle's algorithm; the simulated module and test clients use it so that small replies
// leave at once.
void SetNoDelay(Socket s);
// Waits up to timeoutMs until `s` can take bytes, then sends as many of `length` as fit
// without blocking. Result: bytes sent, 0 when none could be sent in the time, -1 when the
// connection failed (LastSocketError tells why). Lets a peer that streams (the simulated
// module) stop a send to a host that no longer reads.
int SendWithin(Socket s, const void* data, int length, int timeoutMs);
// Sets the TCP maximum segment size; on a listening socket it applies to the connections it
// accepts. The simulated module uses Ethernet's 1460 bytes, so that on loopback (whose
// segments are far larger, and odd) the host receives the stream in whole 16-bit words as
// it would from a module on a network.
void SetMaxSegmentSize(Socket s, int bytes);

// ---------------------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------------------

// A Windows-style path as the library writes it turned into a path of this machine, as the
// library's file functions map it (on POSIX: backslashes become slashes and a drive prefix
// "X:" maps to $ORVANE_DRIVE_ROOT/x, default /mnt). Peers use it to find the library's files.
std::string NativePath(const char* path);

// ---------------------------------------------------------------------------------------
// Process and terminal
// ---------------------------------------------------------------------------------------

// Calls `handler` (which must only set a flag) when the user interrupts the process
// (Ctrl-C, SIGINT / SIGTERM), the terminal goes away (SIGHUP) or the reader of its output
// does (SIGPIPE). Installing again replaces the handler. On POSIX the first call must come
// before the process starts other threads: the user's signals are then taken by a thread
// of their own, so that they never cut short another thread's wait (a socket poll of the
// library would report it as failed); on Windows the console calls the handler on a
// thread of its own anyway.
void OnInterrupt(void (*handler)());

// True when the stream is an interactive terminal.
bool IsTerminal(FILE* stream);

// Makes the stream take bytes unchanged (Windows' C runtime turns "\n" into "\r\n" in a
// stream of text); POSIX streams always do. For programs that write binary data to
// standard output.
void SetBinaryStream(FILE* stream);

// Waits up to timeoutMs for standard input and reads what it holds, at most `size` bytes.
// Returns the bytes read, 0 when none came in the time, -1 at its end or when it cannot be
// waited for (a Windows console: there lines typed are not read this way).
int ReadStandardInput(char* buffer, int size, int timeoutMs);

// The value of an environment variable, or the empty text.
std::string GetEnvironment(const char* name);

// Sets an environment variable for this process, or with a null value removes it; child
// processes started afterwards inherit it (tests point ORVANE_DRIVE_ROOT at a temporary
// folder this way).
void SetEnvironment(const char* name, const char* value);

// The process identifier.
uint32_t ProcessId();

// ---------------------------------------------------------------------------------------
// Child processes
// ---------------------------------------------------------------------------------------

// A program of this machine run as a child process, as a person or a script would run it:
// the benchmarks' module host, and the tests' runs of the build's programs.
class ChildProcess {
public:
    // Starts `program` with `arguments`. Standard input reads nothing; standard output and
    // standard error go to the files named (created or emptied; an empty name: this
    // process's own stream; one name for both: one file, written in the order of the
    // writes). With `terminal` (where TerminalSupported()) standard output and standard
    // error are a pseudo-terminal (of `columns` width when not 0) whose output
    // TerminalOutput() returns; `errPath` is then not used.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& outPath, const std::string& errPath, bool terminal = false,
                 int columns = 0);
    // Kills a process that is still running (a failed test) and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const;
    // The process's id, for what the system tells about it (0 when it did not start).
    long ProcessId() const;
    // Whether `terminal` gives the program a terminal here (not on Windows, which has no
    // pseudo console in this layer).
    static bool TerminalSupported();
    // What the user's Ctrl-C does (SIGINT; on Windows a console break event).
    void Interrupt();
    // Sends the signal (POSIX); on Windows SIGINT, SIGTERM and kHangUpSignal send the
    // console break event and any other signal kills.
    void Signal(int signal);
    // What a service manager's stop does (SIGTERM; on Windows the same break event).
    void Terminate();
    void Kill();
    // Waits up to timeoutMs (negative: without a bound) for the end; true when it ended.
    // Then exitCode() is its exit status, or 128 + the signal that ended it.
    bool Wait(int timeoutMs);
    int exitCode() const { return exitCode_; }
    // The terminal's output so far (with `terminal`).
    std::string TerminalOutput();

private:
    struct Native;
    Native* native_;
    int exitCode_ = -1;
    bool ended_ = false;
};

// The signal of a closed terminal: SIGHUP on POSIX; on Windows, which has none, a number
// that ChildProcess::Signal takes for the console break event.
extern const int kHangUpSignal;

// Runs `program` with `arguments` to its end (at most timeoutMs), output and errors into
// the files named; its exit status, or -1 when it could not start or did not end.
inline int RunChild(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& outPath = "", const std::string& errPath = "",
                    int timeoutMs = 120000) {
    ChildProcess child(program, arguments, outPath, errPath);
    if (!child.started() || !child.Wait(timeoutMs)) return -1;
    return child.exitCode();
}

// ---------------------------------------------------------------------------------------
// For the command-line host
// ---------------------------------------------------------------------------------------

// The first IPv4 address of a host name (or dotted text) as dotted text; false when the
// name is not known.
bool ResolveIpv4(const char* name, std::string* dotted);

// While one lives, what the process writes to standard output goes nowhere: for the console
// lines a library call prints in the middle of the tool's own output. Scopes may nest and
// overlap from several threads; output is back when the last one ends.
class QuietStandardOutput {
public:
    QuietStandardOutput();
    ~QuietStandardOutput();
    QuietStandardOutput(const QuietStandardOutput&) = delete;
    QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;
};

// The system's own text for a socket error that the library numbers as Winsock does
// ("Connection refused" for 10061 on Linux, the system's message on Windows); empty when the
// system has none for it.
std::string SocketErrorText(int winsockCode);

// The width of the terminal behind the stream in columns; 0 when it is not a terminal or
// does not say.
int TerminalColumns(FILE* stream);

// The calendar parts of `time` in local time, and the local time's offset east of UTC in
// seconds, safe from any thread: the C library's localtime shares one buffer between
// threads, and its localtime, mktime and strftime read the zone again on every call. The
// zone is read once, when the program starts. False, with `parts` and the offset zeroed,
// when the time cannot be converted.
bool LocalCalendar(std::time_t time, std::tm* parts, long* utcOffsetSeconds = nullptr);

// ---------------------------------------------------------------------------------------
// Resources, for benchmarks
// ---------------------------------------------------------------------------------------

// CPU seconds used by this process so far (user and system).
double ProcessCpuSeconds();
// Resident memory of this process in bytes (0 where it cannot be read).
uint64_t ResidentBytes();
// Context switches of this process so far, its threads' waits and preemptions together (0
// where the system does not count them), and the page faults it took (first touches of
// memory among them).
uint64_t ContextSwitches();
uint64_t PageFaults();
// Keeps the calling thread, and the threads it starts from then on, to the first `count`
// processors this process could run on when it started; 0 lifts the limit again. For
// benchmarks that show how the library fares on few cores. False when the limit cannot be
// set (then nothing changed).
bool LimitToProcessors(int count);
// How many processors this process could run on when it started (its affinity, which may
// be fewer than the machine has); at least 1.
int ProcessorsAvailable();

}  // namespace orvane::platform
