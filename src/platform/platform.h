// The platform layer's library interface: the one way the library reaches the operating
// system. Each backend (posix/, win32/) defines every function declared here; nothing else
// in the library may include a system header for sockets, threads, time, paths or text
// conversion.
//
// It holds exactly what the library calls, so that a backend which implements this header
// alone builds the library. What only the programs beside the library (the simulated module, tools,
// benchmarks and tests) need (listening sockets, process services, resource readings) is in
// platform/programs.h. Errors are reported with Windows numbering on every backend (Winsock codes
// for sockets, Win32 codes for folders) because those numbers are part of what the library prints.
#pragma once

#include <cstdint>
#include <cstdio>

namespace orvane::platform {

// ---------------------------------------------------------------------------------------
// Sockets
// ---------------------------------------------------------------------------------------

// A socket is an int32 everywhere; -1 means "no socket" or failure.
using Socket = int32_t;
constexpr Socket kNoSocket = -1;

// Winsock error codes that the code names. LastSocketError() maps the native error to
// these where one exists.
constexpr int kWsaEintr = 10004;
constexpr int kWsaEbadf = 10009;
constexpr int kWsaEfault = 10014;
constexpr int kWsaEinval = 10022;
constexpr int kWsaEwouldblock = 10035;
constexpr int kWsaEinprogress = 10036;
constexpr int kWsaEnotsock = 10038;
constexpr int kWsaEnetdown = 10050;
constexpr int kWsaEconnaborted = 10053;
constexpr int kWsaEconnreset = 10054;
constexpr int kWsaEnotconn = 10057;
constexpr int kWsaEtimedout = 10060;
constexpr int kWsaEconnrefused = 10061;
constexpr int kWsaEhostunreach = 10065;
constexpr int kWsaNotInitialised = 10093;

// Start and stop the socket subsystem (process attach / detach of the library).
bool SocketsStartup();
void SocketsCleanup();

// A blocking IPv4 TCP stream socket (family 2, type 1, protocol 6), or -1.
Socket TcpSocket();

// Dotted-decimal text to an IPv4 address in network byte order, as inet_addr does:
// no host-name lookup. Returns false for text that is not an address.
bool ParseIpv4(const char* text, uint32_t* addressNetworkOrder);

// Blocking connect with the system's default time-out. `port` is in host byte order.
bool Connect(Socket s, uint32_t addressNetworkOrder, uint16_t port);

// Connect that gives up: waits at most `timeoutMs` (more than 0) for the connection, and
// less when `cancelled(context)` (asked every few milliseconds; may be null) returns true.
// False on failure, with LastSocketError kWsaEtimedout when the time ran out, kWsaEintr
// when cancelled, else the connect's own error. The socket is blocking again afterwards.
bool ConnectWithin(Socket s, uint32_t addressNetworkOrder, uint16_t port, int timeoutMs,
                   bool (*cancelled)(const void* context), const void* context);

// Closes the socket; the result of the close is returned but callers may ignore it.
int CloseSocket(Socket s);

// Puts the connection of `fresh` under the number `onto`, closing what `onto` was, and
// releases the number `fresh`: afterwards `onto` is the new connection. False where a
// backend cannot choose a socket's number (Windows); nothing is changed then.
bool MoveSocketOnto(Socket fresh, Socket onto);
// Ends both directions of the connection but keeps the socket, so that its number stays
// taken until it is closed. Input that arrives afterwards is discarded by the system.
void ShutdownSocket(Socket s);

// One recv / send call with flags 0 (a send never raises SIGPIPE). Result: bytes moved,
// 0 for a receive on a connection the peer closed, -1 on error.
int Recv(Socket s, void* buffer, int length);
int Send(Socket s, const void* data, int length);

// Zero-wait polls: 1 ready, 0 not ready, -1 the poll failed (a negative, closed or
// invalid socket). A connection that the peer closed counts as readable.
int PollReadable(Socket s);
int PollWritable(Socket s);
// The same readability poll, waiting up to `timeoutMs` (0 or more) for the socket to
// become readable; it returns as soon as it is. For the waiting poll of the acquisition
// thread, which a host may choose instead of the zero-wait poll.
int PollReadableWithin(Socket s, int timeoutMs);

// The calling thread's last socket error, as a Winsock code.
int LastSocketError();

// ---------------------------------------------------------------------------------------
// Threads and time
// ---------------------------------------------------------------------------------------

class Thread;  // opaque: a started thread that must be joined and released exactly once

// Starts `entry(argument)` on a new thread, or returns nullptr when none can be made.
Thread* StartThread(void (*entry)(void*), void* argument);
// Raises the thread to the highest normal priority; silently skipped where not permitted.
void RaiseThreadPriority(Thread* thread);
// Waits for the thread to end, then releases it. Must not be called from the thread itself.
void JoinAndRelease(Thread* thread);
// True when called on `thread` itself.
bool IsCurrentThread(const Thread* thread);

void SleepMs(uint32_t milliseconds);

// Called by the library's unload when it comes from the end of the process rather than
// from an unload while the process goes on. On Windows the system has then ended every
// other thread, so JoinAndRelease no longer waits for any; elsewhere it changes nothing.
void MarkProcessEnding();

// The high-resolution performance counter and its frequency in ticks per second.
// PerfFrequency returns false when there is no such counter.
bool PerfFrequency(int64_t* ticksPerSecond);
int64_t PerfCounter();

// Local wall-clock time, as GetLocalTime gives it.
struct LocalTime {
    int year;         // e.g. 2018
    int month;        // 1..12
    int dayOfWeek;    // 0 = Sunday .. 6 = Saturday
    int day;          // 1..31
    int hour;         // 0..23
    int minute;       // 0..59
    int second;       // 0..59
    int millisecond;  // 0..999
};
LocalTime GetLocalTime();

// Milliseconds since an arbitrary origin, 32 bits, wrapping (GetTickCount).
uint32_t TickCountMs();

// ---------------------------------------------------------------------------------------
// Files, paths and folders
// ---------------------------------------------------------------------------------------

// Paths are Windows-style as the library writes them ("D:\\Debug\\execption.txt",
// "C:\\data\\run1\\x.bin"); each backend maps them to paths of its machine (on POSIX:
// backslashes become slashes and a drive prefix "X:" maps to $ORVANE_DRIVE_ROOT/x, default
// /mnt; peer.h's NativePath shows the result).

// fopen with the Windows meaning of the mode: without 'b' the stream is in text mode, so
// every "\n" written reaches the disk as "\r\n". Opening a folder fails. nullptr on failure.
FILE* OpenFile(const char* path, const char* mode);

// Appends `text` to the file in text mode with one system write at the end of the file,
// so that lines of concurrent writers never interleave. Never creates a folder. Returns
// false when the file cannot be opened or the text was not written whole.
bool AppendText(const char* path, const char* text);

// Creates one folder (parents are not created). Returns 0 on success, else the Win32
// error code: 3 for a missing parent, 183 for an existing name, 5 for no access, ...
uint32_t CreateDirectory(const char* path);

// CreateDirectory for a path in wide text, so that no character is lost to the ANSI code
// page on the way.
uint32_t CreateDirectoryWide(const wchar_t* path);

// Seeks and tells with 64-bit offsets (files beyond 2 GiB), as fseek and ftell with the
// same origins; SeekFile returns 0 on success, TellFile -1 on failure.
int SeekFile(FILE* file, int64_t offset, int origin);
int64_t TellFile(FILE* file);

// True when the path names an existing folder.
bool IsDirectory(const char* path);
// The bytes that the caller may still write on the disk that holds the folder `path`;
// false when that cannot be read.
bool FreeDiskBytes(const char* path, uint64_t* bytes);
// The size of an existing file in bytes; false when it cannot be read.
bool FileSize(const char* path, uint64_t* bytes);
// Cuts an existing file to `bytes` (never makes it longer); false when that fails.
bool TruncateFile(const char* path, uint64_t bytes);
// Whether a new file can be created in the folder `path`: 0 when it can, else the Win32
// error code of the attempt (5 no access, 19 read-only medium, 112 disk full, 3 no such
// folder, ...). It is tried with a probe file that is removed again at once, so read-only
// media and missing rights all show.
uint32_t FolderFileError(const char* path);

// ---------------------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------------------

// Conversion between wide text (the platform's wchar_t) and the ANSI code page (UTF-8 on
// POSIX), as WideCharToMultiByte / MultiByteToWideChar with CP_ACP. `sourceLength` -1
// means "up to and including the terminator". With `destinationSize` 0 the result is the
// size needed; otherwise the number of units written, or 0 when they do not fit.
// Characters that cannot be converted become '?'.
int WideToAnsi(const wchar_t* source, int sourceLength, char* destination, int destinationSize);
int AnsiToWide(const char* source, int sourceLength, wchar_t* destination, int destinationSize);

// Private profile (INI) files with the Windows rules: sections and keys match without
// regard to case, writing keeps the rest of the file, a null value removes the key and a
// null key removes the section. `file` is a path as OpenFile takes it; a name without a
// folder is taken relative to the current directory. GetProfileString copies at most
// size - 1 characters and a terminator and returns the number of characters copied.
uint32_t GetProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                          wchar_t* out, uint32_t size, const wchar_t* file);
bool WriteProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                        const wchar_t* file);

}  // namespace orvane::platform
