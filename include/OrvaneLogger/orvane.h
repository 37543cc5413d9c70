/* OrvaneLogger: the module functions under their plain names, usable from C, from C++ and
 * through foreign-function interfaces (ctypes, P/Invoke).
 *
 * A module offers two TCP services: a command service (port 9999 by default) that answers
 * short ASCII command lines, and a data service (port 10000 by default) that streams
 * 16-bit samples while a scan runs. The library keeps one command connection and one data
 * connection per module, and names each by its socket: the host passes the command socket
 * (from AddCmdClient) to the command functions and the data socket (from AddDataClient) to
 * the logging functions. Every function finds its connection by socket; a socket that no
 * connection has is an error that the function reports in its result.
 *
 * RESULTS. A bool is one byte: 0 false, 1 true. An int32 socket is -1 for failure. The
 * two logging functions StartLogger and StopLogger return an int8: 1 done, -1 refused.
 * GetTCPReceivedCnt returns 1 (running), 0 (not running) or -1 (no such connection). No
 * function throws or aborts on bad input; a NULL pointer where an out-parameter or a text
 * is expected is refused as a failure unless the function says otherwise. Text inputs are
 * const: the library never writes into them.
 *
 * WHY A CALL FAILED. Every function of this header that fails records the reason for the
 * calling thread: GetOrvaneLastError (an extension, at the end) gives its code, one of
 * ORVANE_ERROR_..., and a text that says what failed and why, such as "connect to
 * 10.0.0.5:9999: connection refused (10061)" or "folder /data/x cannot be written:
 * read-only file system". A number in parentheses is the system's socket error in Winsock
 * numbering, on every platform. A call that succeeds leaves the record as it was, so read
 * it right after the call that failed, on the same thread. Each function below lists the
 * codes it fails with ("Fails:"). The library's other records are unchanged: the
 * diagnostic log and the lines on standard output stay as they were.
 *
 * A WHOLE SESSION, in the order the functions are called (error handling shortened):
 *
 *     const char* address = "192.168.1.10";
 *     char why[256];
 *     SetConnectTimeout(5000);                           // optional: give up after 5 s
 *     int32_t cmd = AddCmdClient(address, 9999);         // command connection + identity
 *     int32_t data = AddDataClient(address, 10000);      // data connection
 *     if (cmd < 0 || data < 0) {                         // module unreachable: say why
 *         GetOrvaneLastError(why, sizeof why);           // "connect to 192.168.1.10:9999:
 *         fprintf(stderr, "%s\n", why);                  //   connection refused (10061)"
 *         return;
 *     }
 *     SetScanParam(cmd, 8, 0, 0, 1000, 0, 0, 0);         // 8 channels, 1000 scans/s, no target
 *     SetlogfolderConfig(cmd, 0, 3);                     // optional: one sub-folder a day
 *     if (StartLogger(cmd, data, "/data/run1", 10) != 1) return; // files of 10 minutes
 *     StartQuelmScan(cmd);                               // the module starts sending
 *     uint32_t count = 0;
 *     while (GetTCPReceivedCnt(data, &count) == 1 && count < 80000) sleep(1);
 *     StopLogger(cmd, data);                             // stops the scan, closes the files
 *     RemoveDataClient(data);
 *     RemoveCmdClient(cmd);
 *
 * StartLogger prepares the files and starts the acquisition thread but sends no
 * scan-start command: StartQuelmScan does, and must come after StartLogger, or the first
 * samples arrive before anything reads them. StopLogger sends the scan-stop command
 * itself. Samples land in FOLDER/<sub-folder>/<tag>_<YYYY>_<MM>_<DD>_<hh>_<mm>_<ss>.bin,
 * where the tag is the address with '_' for '.' (192_168_1_10); an interval log named by
 * the tag alone lies in FOLDER.
 *
 * UNITS AND CODES.
 *   - sampleRate: scans per second (one scan is one sample of each of chCnt channels), so
 *     a module sends sampleRate * chCnt samples per second.
 *   - targetCnt: samples (16-bit words) to log, counted over all channels; 0 = no target,
 *     log until stopped. In packet mode (trigMode 8) it counts packets, as the count does.
 *   - gain, trigMode, scanMode, acqMode: the module's codes, sent as given (acqMode: its
 *     two low bits only); trigMode 8 is packet mode, in which the module's bytes are stored
 *     unchanged in ".txt" files instead of ".bin".
 *   - fileMinutes: the age in minutes at which a new sample file is begun (each file holds
 *     whole scans); 0 begins a new file at every receive.
 *   - folderMode (SetlogfolderConfig): the sub-folder that groups the files, from the local
 *     time at which each file is opened: 0 none (files lie in FOLDER), 1 minute
 *     "YYYY_MM_DD_hh_mm" (the default), 2 hour "YYYY_MM_DD_hh", 3 day "YYYY_MM_DD",
 *     4 month "YYYY_MM", 6 weekday within the month "YYYY_MM_wD" (D: 0 Sunday to 6 Saturday).
 *   - Sample files hold the 16-bit samples exactly as they arrived (two bytes each, in the
 *     module's order: little-endian for the simulated module), scan after scan, without
 *     header; sample k of an acquisition is channel k % chCnt, and every file after the
 *     first begins with a whole scan.
 *   - Texts are NUL-terminated, in the system's narrow encoding (UTF-8 on Linux). Paths may
 *     be native or Windows-style: on POSIX "\" becomes "/" and a drive "X:" stands for
 *     $ORVANE_DRIVE_ROOT/x (default /mnt/x).
 *
 * THREADS. The host's threads may call any function at any time, on any connection. Calls
 * on one connection run one after the other: a second command on a command connection
 * waits for the first (a command function holds its thread for up to about 1 s per
 * command line, SetScanParam for up to about 4.3 s), as StartLogger and StopLogger on one
 * data connection wait for each other. GetTCPReceivedCnt and ClearCnt never wait for
 * another call, also while the acquisition runs. RemoveCmdClient and RemoveDataClient
 * first make the connection unknown to new calls and then wait for the calls that are
 * using it. Each running acquisition has two threads inside the library, one that
 * receives, counts and acknowledges the stream and one that writes the files (see WRITE
 * QUEUE); both are joined by StopLogger, RemoveDataClient and unloading. The exported
 * lists (cmdList, dataList) take no lock: a host that walks or changes them itself does
 * so while no function of the library runs. Unload the library only when no host thread
 * is inside one of its functions.
 *
 * COMMAND REPLIES. The module answers every command line with one line, in order. A
 * connection that may carry a line no command will take is out of step: after a command
 * whose reply did not come within its limit or overran a line, and when the module shows
 * that it sent a line nobody asked for (input waiting before a command is sent, or two
 * lines for one command). It is closed and opened again before the next command is sent,
 * so a late line is never taken for another command's answer, however late; a command
 * sent soon after the previous one first watches the connection for about two of its
 * recent round trips (at most 50 ms) for such a line. A line nobody asked for that comes in
 * place of a reply cannot be told from one: at most the one command in flight can take it.
 * No call takes more than twice its limit (the reopen, then its own wait). Diagnostic
 * lines ("SendRec") say when and why a connection was reopened; see ORVANE_ERROR_OUT_OF_STEP.
 *
 * A STOPPED SCAN'S BYTES. StopLogger takes in what the module sent before its stop took
 * effect. Outside packet mode it asks the module, once the stop is answered, for its count
 * of the stopped scan ("~01N", as GetTotalReadCnt) and takes in exactly up to that count:
 * at once when all has arrived, else until the count is reached or the stream has been
 * quiet for 1 s (a tail that TCP sends again after a lost segment still counts), within
 * 2.5 s. Without a count (packet mode, or no answer) it takes in until the stream has been
 * quiet for about twice its usual interval (at least 50 ms). What still
 * waits on the data connection when StartLogger begins the next acquisition, after a
 * stop (StopQuelmScan, StopLogger, ResetOrvane, Reboot) and no StartQuelmScan since, is
 * the stopped scan's: it is dropped (a diagnostic line counts it), so the new files begin
 * with the new scan's first sample. A host that starts the scan before StartLogger keeps
 * what waits.
 *
 * WRITE QUEUE. Receiving does not wait for the disk: every receive is acknowledged and put
 * into a queue in memory, and a writer thread of the acquisition writes the queue into the
 * files, with the same names, file changes, whole scans and bytes as if the receiving
 * thread wrote them itself. A disk that stalls (a slow or network file system, a virus
 * scanner, a file that takes long to open) holds up the writer only; receiving waits only
 * when the queue is full, and then the module holds the data, as it would without the
 * queue. Nothing is ever dropped. The queue holds about 8 seconds of the acquisition's
 * data (sampleRate * chCnt * 2 bytes a second), at least 1 MiB and at most 64 MiB, unless
 * SetWriteQueueSize says otherwise; it is allocated by StartLogger (-1 when there is no
 * memory for it). StopLogger returns once the queue is written and the files are closed.
 * What a crash of the host can lose: what the module sent and the library acknowledged
 * but had not yet written, that is the queue's contents (a few milliseconds' worth while
 * the disk keeps up, the whole queue during a stall) plus about one second that the
 * file's buffer may hold; everything older is in the files.
 *
 * DIAGNOSTICS. Events are appended to the log file "D:\Debug\execption.txt" (on POSIX
 * $ORVANE_DRIVE_ROOT/d/Debug/execption.txt) when its folder exists; the library never
 * creates that folder. A few functions also print short lines on standard output.
 *
 * LOAD AND UNLOAD. Loading makes the connection lists and starts sockets. Unloading (or the
 * end of the process) stops every acquisition, waits for its thread, closes every file and
 * socket and empties the lists; a library loaded again starts with no connection.
 *
 * CHOICES THIS LIBRARY MADE where the module's protocol leaves the behaviour open:
 *   - StartLogger refuses (-1) a data connection whose acquisition still runs, and a folder
 *     that could not take the files (see StartLogger); it waits for an acquisition that
 *     ended by itself before it begins the next one.
 *   - folderMode 5 groups by year ("YYYY"); any other value outside 0..6 groups like mode 1
 *     and writes a diagnostic line saying so.
 *   - Two files due in the same second in the same sub-folder: the second one gets a free
 *     name beside the first instead of emptying it.
 *   - An address with fewer than four dotted parts gives empty parts in the file tag.
 *   - DumpBinary reads PATH\NAME (or PATH alone when NAME is empty) as a sample file; see
 *     its description below.
 *
 * EXTENSIONS. Functions marked "Extension" go beyond the module functions; they are
 * exported under plain names as well, and everything above holds whether a host calls
 * them or not.
 */
#ifndef ORVANE_LOGGER_ORVANE_H
#define ORVANE_LOGGER_ORVANE_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "OrvaneLogger/orvane_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Limits ----------------------------------------------------------------------- */

/* The values the module functions take. One table: the library, its Python package and its
 * command-line tool refuse the same values, each with ORVANE_ERROR_ARGUMENT and a reason
 * that names the value and its range ("SetScanParam: chCnt 9 is outside 1 to 8"). */
#define ORVANE_PORT_MIN 1
#define ORVANE_PORT_MAX 65535
#define ORVANE_CHANNELS_MIN 1 /* channels per scan */
#define ORVANE_CHANNELS_MAX 8
#define ORVANE_RATE_MIN 1 /* scans per second */
#define ORVANE_RATE_MAX 1000000
#define ORVANE_CODE_MIN 0 /* gain, trigger mode and scan mode: one digit each on the line */
#define ORVANE_CODE_MAX 9
#define ORVANE_ADDRESS_MAX 255 /* characters of an address text */
#define ORVANE_FOLDER_MAX 254  /* characters of StartLogger's folder */

/* ---- Connections ------------------------------------------------------------------ */

/* Opens the data connection to a module's data service. address: dotted IPv4 text
 * ("192.168.1.10"); port: the data port, normally 10000. Returns the connection's socket,
 * or -1 when it cannot be opened (nothing is stored then). A second call for an address and
 * port that are connected already returns the same socket and opens nothing. The connect
 * waits as long as the system lets it, unless SetConnectTimeout set a limit.
 * Fails: ORVANE_ERROR_ARGUMENT (address NULL, longer than 255 characters, or not a dotted
 * address: host names are not looked up), ORVANE_ERROR_CONNECT (refused, unreachable:
 * "connect to 10.0.0.5:10000: connection refused (10061)"), ORVANE_ERROR_TIMEOUT (no
 * connection within the limit), ORVANE_ERROR_CANCELLED (CancelConnect),
 * ORVANE_ERROR_RESOURCE (no socket or no memory for the entry). */
ORVANE_EXPORT int32_t AddDataClient(const char* address, int32_t port);

/* Closes the data connection named by its socket, first stopping its acquisition and
 * waiting for the acquisition thread. Returns true when a connection was removed, false
 * when no data connection has this socket.
 * Fails: ORVANE_ERROR_NO_CONNECTION. */
ORVANE_EXPORT bool RemoveDataClient(int32_t skt);

/* Opens the command connection to a module's command service (port normally 9999) and asks
 * the module for its identity over a short connection to its port 10000 (the identity is
 * kept for the C++ interface; a module that does not answer costs about 1 s and is not an
 * error, and does not change the record of GetOrvaneLastError). Returns the socket, or -1
 * when the command connection cannot be opened. A second call for a connected address and
 * port returns the same socket at once. The connects wait as long as the system lets them,
 * unless SetConnectTimeout set a limit.
 * Fails: as AddDataClient ("connect to 10.0.0.5:9999: connection refused (10061)"). */
ORVANE_EXPORT int32_t AddCmdClient(const char* address, int32_t port);

/* Closes the command connection named by its socket. Returns true when a connection was
 * removed, false when no command connection has this socket. The module's data
 * connection is not touched.
 * Fails: ORVANE_ERROR_NO_CONNECTION. */
ORVANE_EXPORT bool RemoveCmdClient(int32_t skt);

/* ---- Scan configuration: skt is the command socket -------------------------------
 * Each function returns false, sending nothing, when no command connection has skt, and
 * false when the module does not answer a command within 1000 ms. The Set functions do not
 * read the module's replies: any reply line counts as accepted.
 * Failures, as each function's "Fails:" names them without their prefix ORVANE_ERROR_:
 * ORVANE_ERROR_NO_CONNECTION (no command connection has skt: "no command connection has
 * socket 7"), ORVANE_ERROR_ARGUMENT (an out-parameter NULL: "GetScanParam: acqMode is
 * NULL"; an index outside 0..7), and the failures of a command transaction:
 * ORVANE_ERROR_TIMEOUT (no reply within 1000 ms:
 * "command "~01P" to 10.0.0.5:9999: no reply within 1000 ms"), ORVANE_ERROR_CONNECTION_LOST
 * (the module closed the connection, or a send or receive failed), ORVANE_ERROR_REPLY (a
 * reply longer than a line, 255 bytes), ORVANE_ERROR_OUT_OF_STEP (see below).
 *
 * COMMAND CONNECTIONS OUT OF STEP. The module answers each command line with one line and
 * the protocol numbers nothing, so a line read by the wrong command cannot be recognised
 * by its content. The library therefore never reads a reply line on a connection that may
 * hold a line of another command: a command that gets no reply in time, or a reply longer
 * than a line, leaves its connection "out of step", and so does input that arrives with
 * no command waiting or a second line for one command (a module that sends a line nobody
 * asked for). A connection out of step is closed and opened again before the next command
 * is sent (with the connection's own connect limit, at most the command's 1000 ms; the
 * socket stays the same on POSIX systems; on Windows the socket number stays the host's
 * name of the connection and the library carries the commands on the new one), which
 * discards every late line however late it comes; both steps are noted in the diagnostic
 * log ("SendRec" lines). A reopen that fails makes the command fail with
 * ORVANE_ERROR_OUT_OF_STEP ("...: out of step, and reopening the connection failed ...")
 * without sending it; the next command tries again. So a command call takes at most
 * twice its limit (about 2 s) however the module behaves, and a late line never answers a
 * later command. What cannot be caught: a line that no command asked for which arrives
 * just before the reply, alone, is taken as that command's reply; the reply behind it is
 * then seen, the connection is out of step, and from there on no other command is misled.
 * A second line that is already waiting when a reply arrives makes that command fail with
 * ORVANE_ERROR_OUT_OF_STEP ("out of step: more than one line for one command"). */

/* Sets the scan: chCnt channels per scan; gain, trigMode and scanMode (the module's codes);
 * sampleRate in scans per second; targetCnt samples (0 = no target); acqMode (two low bits
 * sent). Sends four command lines with a pause of 100 ms after each of the first three, so
 * it takes at least 0.3 s and up to about 4.3 s. Returns true when all four were answered;
 * the library then remembers the connection as configured, and StartLogger sends no
 * settings of its own. On false, the settings of the lines answered so far are kept.
 * Fails: NO_CONNECTION, a transaction's failure. */
ORVANE_EXPORT bool SetScanParam(int32_t skt, int16_t chCnt, int16_t gain, int16_t trigMode,
                                int32_t sampleRate, uint32_t targetCnt, int16_t scanMode,
                                int16_t acqMode);

/* Reads the scan settings back from the module into the seven out-parameters (units as for
 * SetScanParam). Returns false only when the first query (channels, gain, trigger, scan
 * mode) fails; when a later query fails it returns true and leaves sampleRate, targetCnt
 * or acqMode as they were. Takes at least 0.2 s.
 * Fails: ARGUMENT, NO_CONNECTION, the first query's transaction failure. */
ORVANE_EXPORT bool GetScanParam(int32_t skt, int16_t* chCnt, int16_t* gain, int16_t* trigMode,
                                int32_t* sampleRate, uint32_t* targetCnt, int16_t* scanMode,
                                int16_t* acqMode);

/* Sets the two RMS parameters (rmsPF: one digit; rmsDT: up to five digits).
 * Fails: NO_CONNECTION, a transaction's failure. */
ORVANE_EXPORT bool SetRMSParam(int32_t skt, int16_t rmsPF, int16_t rmsDT);
/* Reads them back; false also when the module's first reply is not 5 characters long.
 * Prints "GetRMSParam 1 <rmsDT>" on standard output.
 * Fails: ARGUMENT, NO_CONNECTION, the first transaction's failure, REPLY ("reply "!01" to
 * ~01RP is not 5 characters long"). */
ORVANE_EXPORT bool GetRMSParam(int32_t skt, int16_t* rmsPF, int16_t* rmsDT);

/* Sets and reads the module's middle count (up to eight decimal digits).
 * Fails: (GetMiddleCnt: ARGUMENT), NO_CONNECTION, a transaction's failure. */
ORVANE_EXPORT bool SetMiddleCnt(int32_t skt, uint32_t middleCnt);
ORVANE_EXPORT bool GetMiddleCnt(int32_t skt, uint32_t* middleCnt);

/* Reads and sets the gain of external device index (0..7; any other index: false, nothing
 * sent). false also when the module's reply has the wrong length.
 * Fails: ARGUMENT (the index, devGain NULL), NO_CONNECTION, a transaction's failure, REPLY
 * (the wrong length). */
ORVANE_EXPORT bool GetExtDevGain(int32_t skt, int32_t index, float* devGain);
ORVANE_EXPORT bool SetExtDevGain(int32_t skt, int32_t index, float devGain);

/* Reads the gain and offset codes of channel index (0..7; any other index: false, nothing
 * sent). Prints "str0=..." and "str1=..." on standard output.
 * Fails: ARGUMENT (the index, an out-parameter NULL), NO_CONNECTION, a transaction's
 * failure. */
ORVANE_EXPORT bool ReadGainOffset(int32_t skt, int32_t index, int16_t* gainCode,
                                  int16_t* offsetCode);

/* ---- I/O and control: skt is the command socket -----------------------------------
 * Each returns false, sending nothing, when no command connection has skt. Each waits up
 * to 1000 ms for the module's reply line. Failures as for the scan configuration. */

/* Reads the eight analog inputs into values[0..7], as the module reports them. false when
 * the module does not answer; an input whose field holds no number repeats the one before.
 * Fails: ARGUMENT, NO_CONNECTION, a transaction's failure. */
ORVANE_EXPORT bool ReadAI(int32_t skt, float values[8]);

/* Reads the two 4-bit digital ports: ioA and ioB as the digits the module reports, and
 * their bits (bit k in element k, each 0 or 1). false when the module does not answer.
 * Fails: ARGUMENT, NO_CONNECTION, a transaction's failure. */
ORVANE_EXPORT bool ReadDIO(int32_t skt, int16_t* ioA, int16_t* ioB, uint8_t ioABits[4],
                           uint8_t ioBBits[4]);

/* Sets the four digital outputs from the low four bits of outputs. Sets (on true) or clears
 * one output channel. Both return true whenever the connection exists: they do not say
 * whether the module took the command.
 * Fails: NO_CONNECTION only (the record may still tell of a command that got no reply). */
ORVANE_EXPORT bool WriteDO(int32_t skt, uint32_t outputs);
ORVANE_EXPORT bool WriteDOBit(int32_t skt, int32_t channel, bool on);

/* Starts the module's scan: it begins to stream samples on the data connection. Call it
 * after StartLogger. Returns true whenever the connection exists, answered or not.
 * Fails: NO_CONNECTION only, as StopQuelmScan, TransmitData and ResetOrvane. */
ORVANE_EXPORT bool StartQuelmScan(int32_t skt);
/* Stops the module's scan (StopLogger sends it too). true whenever the connection exists. */
ORVANE_EXPORT bool StopQuelmScan(int32_t skt);
/* Asks the module to transmit data. true whenever the connection exists. */
ORVANE_EXPORT bool TransmitData(int32_t skt);

/* Reads the module's own count into count: the samples it acquired in its current (or
 * last) scan, packets in packet mode, as a 32-bit count that turns over. Compared with the
 * count received (GetTCPReceivedCnt) once the scan has stopped and its data has arrived,
 * the difference is what the module lost. false when the module does not answer or its
 * reply does not begin with '!' (count is then unchanged).
 * Fails: ARGUMENT, NO_CONNECTION, a transaction's failure, REPLY (no '!'). */
ORVANE_EXPORT bool GetTotalReadCnt(int32_t skt, uint32_t* count);

/* Both send the module's reset command. ResetOrvane returns true whenever the connection
 * exists; Reboot returns whether the module answered.
 * Fails: NO_CONNECTION; Reboot also a transaction's failure. */
ORVANE_EXPORT bool ResetOrvane(int32_t skt);
ORVANE_EXPORT bool Reboot(int32_t skt);

/* ---- Logging ------------------------------------------------------------------------ */

/* Prepares the module's data connection and starts its acquisition thread, which logs the
 * stream into folder (a NUL-terminated path of at most 254 characters, of a folder that
 * exists; the sub-folders of the folder mode are made in it) in files of fileMinutes
 * minutes. The scan settings
 * and the folder mode are taken from the command connection as last set or read; when
 * SetScanParam never succeeded on it, StartLogger sends them first (printing "StartLogger
 * SetScanParam" on standard output) and starts whatever the module answered. It does not
 * start the module's scan: call StartQuelmScan next. The acquisition ends by itself at the
 * target count, when the module closes the stream, or after a time without data that
 * follows from the rate: 182500 / (sampleRate * chCnt) seconds, 228 s at 100 scans/s of
 * 8 channels, none when sampleRate or chCnt is 0.
 * Returns 1 when started; -1 when either socket is unknown, when the acquisition still
 * runs, or when folder is NULL, longer than 254 characters, missing, not a folder, not
 * writable, or too long for the paths of the files in it (nothing is changed then, and
 * the diagnostic log says which).
 * Fails: ORVANE_ERROR_NO_CONNECTION (either socket), ORVANE_ERROR_BUSY (the acquisition
 * still runs), ORVANE_ERROR_ARGUMENT (folder NULL or too long), ORVANE_ERROR_FOLDER
 * ("folder /data/x cannot be written: read-only file system", "... does not exist", "... is
 * not a folder", "... is too long for the paths of the files in it"),
 * ORVANE_ERROR_RESOURCE (no thread for the acquisition). */
ORVANE_EXPORT int8_t StartLogger(int32_t cmdSkt, int32_t dataSkt, const char* folder,
                                 int32_t fileMinutes);

/* Sends the scan-stop command on cmdSkt (when that connection exists) and, outside packet
 * mode, asks for the module's count of the stopped scan (see A STOPPED SCAN'S BYTES), ends
 * the acquisition on dataSkt, waits for its thread and closes its files. Returns 1, or -1 when
 * no data connection has dataSkt (nothing is sent then). Safe to call when the acquisition
 * has ended already or never started.
 * Fails: ORVANE_ERROR_NO_CONNECTION (dataSkt). */
ORVANE_EXPORT int8_t StopLogger(int32_t cmdSkt, int32_t dataSkt);

/* Stores the count of the acquisition on dataSkt in *count: samples received (packets in
 * packet mode) since StartLogger or the last ClearCnt; it may be one receive old. Returns
 * 1 while the acquisition runs, 0 when it has ended or was never started (the count then
 * holds the final figure), -1 when no data connection has dataSkt (count is unchanged).
 * Fails: ORVANE_ERROR_NO_CONNECTION, ORVANE_ERROR_ARGUMENT (count NULL). */
ORVANE_EXPORT int32_t GetTCPReceivedCnt(int32_t dataSkt, uint32_t* count);

/* Sets the count of the acquisition on dataSkt to 0; a target is then counted again from
 * there. Does nothing when no data connection has dataSkt.
 * Fails (and does nothing): ORVANE_ERROR_NO_CONNECTION. */
ORVANE_EXPORT void ClearCnt(int32_t dataSkt);

/* Chooses how the files of the module on cmdSkt are grouped into sub-folders (folderMode,
 * see UNITS AND CODES above); the second argument is ignored. Takes effect at the next
 * StartLogger: a running acquisition keeps its grouping. Returns false when no command
 * connection has cmdSkt. The value is not checked.
 * Fails: ORVANE_ERROR_NO_CONNECTION. */
ORVANE_EXPORT bool SetlogfolderConfig(int32_t cmdSkt, int32_t unused, int32_t folderMode);

/* Reads up to count samples, from sample index start on, of the sample file path\name
 * (path the folder, name the file's name in it; with name NULL or "" path is the whole
 * path) into samples, which holds at least count elements. Returns the number of samples
 * read: fewer than count near the end of the file, 0 when start lies at or beyond the end
 * or the file cannot be opened. The file is opened for reading and closed within the call.
 * Writes a "DumpBinary" line to the diagnostic log.
 * Fails (returning 0): ORVANE_ERROR_ARGUMENT (path or samples NULL, path and name too long
 * together), ORVANE_ERROR_FILE ("sample file /data/x.bin cannot be opened: it does not exist").
 * A start at or beyond the end returns 0 without failing. */
ORVANE_EXPORT uint32_t DumpBinary(const char* path, const char* name, uint32_t start,
                                  uint32_t count, int16_t* samples);

/* ---- Extensions ---------------------------------------------------------------------- */

/* Extension: the version of the loaded library, as "MAJOR.MINOR.PATCH" (a static text;
 * do not free it). Compare it with ORVANE_LOGGER_VERSION from OrvaneLogger/orvane_version.h
 * to check that the library matches the headers. May be called from any thread. */
ORVANE_EXPORT const char* GetOrvaneLoggerVersion(void);

/* Extension: the waiting poll. By default every acquisition thread polls its data
 * connection without pause, so each running acquisition keeps one core busy whatever its
 * data rate. SetDataPollWait(ms) makes every acquisition thread of the process (running ones
 * from their next poll on) wait up to `ms` milliseconds for data instead; a receive still
 * starts as soon as data is readable, the no-data limits count time as before, and a Stop is
 * noticed within the wait. 1 is a good value. 0 returns to the polling without pause.
 * Accepts 0 to 1000; returns the wait that was in force before, or -1 (and changes nothing)
 * for a value outside that range. Without code changes, the environment variable
 * ORVANE_DATA_POLL_WAIT_MS (decimal, 0 to 1000) sets it when the library loads; any other
 * value is ignored and noted in the diagnostic log.
 * Fails: ORVANE_ERROR_ARGUMENT (outside 0 to 1000). */
ORVANE_EXPORT int32_t SetDataPollWait(int32_t milliseconds);

/* The codes of GetOrvaneLastError: what kind of failure the calling thread met last. */
enum {
    ORVANE_OK = 0,                    /* no failure recorded on this thread */
    ORVANE_ERROR_ARGUMENT = 1,        /* an argument the function cannot take */
    ORVANE_ERROR_NO_CONNECTION = 2,   /* no connection of the kind named has the socket */
    ORVANE_ERROR_CONNECT = 3,         /* the connection could not be opened */
    ORVANE_ERROR_TIMEOUT = 4,         /* no connection, or no reply, within the time limit */
    ORVANE_ERROR_CANCELLED = 5,       /* a connect given up by CancelConnect */
    ORVANE_ERROR_CONNECTION_LOST = 6, /* the module closed the connection, or it failed */
    ORVANE_ERROR_REPLY = 7,           /* a reply that cannot be the answer */
    ORVANE_ERROR_BUSY = 8,            /* the acquisition still runs */
    ORVANE_ERROR_FOLDER = 9,          /* the folder cannot take the sample files */
    ORVANE_ERROR_FILE = 10,           /* a file that cannot be opened or read */
    ORVANE_ERROR_RESOURCE = 11,       /* no memory, socket or thread to be had */
    ORVANE_ERROR_OUT_OF_STEP = 12,    /* a command connection that could not be put in step */
    ORVANE_ERROR_DISK_FULL = 13       /* the disk of the sample files is full */
};

/* Extension: why the calling thread's last failing call failed. Returns the code
 * (ORVANE_OK when no call of this thread has failed yet) and copies the reason into text:
 * at most size - 1 characters and a terminating NUL, cut when longer (texts stay below 512
 * characters). With text NULL or size 0 or less only the code is returned. Reading the
 * record does not change it; every thread has its own. Never fails. */
ORVANE_EXPORT int32_t GetOrvaneLastError(char* text, int32_t size);

/* Extension: the connect time limit. By default every connect the library makes
 * (AddCmdClient, AddDataClient and the identity query) waits as long as the system lets it
 * (about 20 s on Windows, about two minutes on Linux, for a module that does not answer),
 * and nothing can cut it short. SetConnectTimeout(ms) makes every connect of the process
 * that begins afterwards give up after ms milliseconds, failing with ORVANE_ERROR_TIMEOUT
 * ("connect to 10.0.0.5:9999: no connection within 5000 ms (10060)"), and lets
 * CancelConnect cut it short. 0 returns to the system's own limit. Accepts 0 to 3600000
 * (an hour); returns the limit in force before, or -1 (and changes nothing) for a value
 * outside that range. Unloading the library returns it to 0.
 * Fails: ORVANE_ERROR_ARGUMENT (outside 0 to 3600000). */
ORVANE_EXPORT int32_t SetConnectTimeout(int32_t milliseconds);

/* Extension: gives up every connect under a SetConnectTimeout limit that is waiting at the
 * time of the call, on any thread, within a few milliseconds; each fails with
 * ORVANE_ERROR_CANCELLED ("connect to 10.0.0.5:9999: cancelled (10004)"). Connects that
 * begin after the call are not affected, nor a connect without a limit. Safe to call from
 * any thread and from a signal handler (it only raises an atomic counter), for instance
 * on Ctrl-C. Never fails. */
ORVANE_EXPORT void CancelConnect(void);

/* Extension: AddDataClient and AddCmdClient with a connect limit of the connection's own:
 * connectTimeoutMs (1 to 3600000, or 0 for the system's own limit) is used for this
 * connection's connects only, in place of the SetConnectTimeout limit, so that threads that
 * open connections at the same time never use each other's value. For a command connection
 * it also bounds the identity query's connect and every reopen of the connection (see
 * COMMAND CONNECTIONS OUT OF STEP); its start against a module that accepts and never
 * answers takes at most the limit, plus about 1 s of identity query, plus each command's
 * reply limit. CancelConnect cuts these connects short too. Otherwise as AddDataClient
 * and AddCmdClient.
 * Fails: as AddDataClient; ORVANE_ERROR_ARGUMENT (connectTimeoutMs outside 0 to 3600000). */
ORVANE_EXPORT int32_t AddDataClientWithin(const char* address, int32_t port,
                                          int32_t connectTimeoutMs);
ORVANE_EXPORT int32_t AddCmdClientWithin(const char* address, int32_t port,
                                         int32_t connectTimeoutMs);

/* Extension: the size of the write queue (see WRITE QUEUE above) for the acquisitions that
 * StartLogger starts from now on, in MiB: 1 to 1024, or 0 for the automatic size (8 s of
 * the acquisition's data, 1 to 64 MiB). A queue that cannot be allocated is tried at half
 * the size, down to 256 KiB. Returns the size that was in force before (0 automatic), or
 * -1 (and changes nothing) for a value outside 0 to 1024. The environment variable
 * ORVANE_WRITE_QUEUE_MIB (decimal, 0 to 1024) sets it when the library loads; any other
 * value is ignored and noted in the diagnostic log. May be called from any thread.
 * Fails: ORVANE_ERROR_ARGUMENT (outside 0 to 1024). */
ORVANE_EXPORT int32_t SetWriteQueueSize(int32_t mebibytes);

/* Extension: how the writer of the acquisition on dataSkt keeps up with the disk. Stores
 * the bytes received and not yet written in *queuedBytes, the queue's size in
 * *queueBytes, and the longest time one piece of disk work (a write, a flush, a file
 * change) took in the last minute, in milliseconds, in *slowestWriteMs (a piece still
 * under way counts with its time so far). Returns 1 while the acquisition runs, 0 when it
 * has ended or never started (the figures are then those of the last acquisition, or 0),
 * -1 when no data connection has dataSkt (nothing is stored). Any pointer may be NULL. May
 * be called from any thread at any time, also during StartLogger, StopLogger and
 * RemoveDataClient on the same connection (it waits for none of them).
 * Fails: ORVANE_ERROR_NO_CONNECTION. */
ORVANE_EXPORT int32_t GetWriterHealth(int32_t dataSkt, uint32_t* queuedBytes, uint32_t* queueBytes,
                                      double* slowestWriteMs);

/* Extension: how often receiving had to wait for room in the write queue during the
 * acquisition on dataSkt (the disk slower than the stream for longer than the queue holds),
 * and for how long in all. Meanwhile the module keeps what it acquires in its own buffer,
 * and loses what does not fit there. Stores the number of waits in *episodes and their time
 * in milliseconds, the wait under way included, in *waitedMs; each wait also writes one
 * "RunThread" line to the diagnostic log when it ends ("receiving waited 5012 ms for room
 * in the write queue ..."). Returns 1 while the acquisition runs, 0 when it has ended or
 * never started (the figures are then those of the last acquisition, or 0), -1 when no data
 * connection has dataSkt (nothing is stored). Any pointer may be NULL. May be called from
 * any thread at any time.
 * Fails: ORVANE_ERROR_NO_CONNECTION. */
ORVANE_EXPORT int32_t GetQueueWaits(int32_t dataSkt, uint32_t* episodes, double* waitedMs);

/* Extension: why the writer of the acquisition on dataSkt stopped writing, if it did.
 * The writer stops at the first write that the disk refuses (for a full disk: "disk full:
 * sample file /data/run/x.bin: No space left on device (28)"), and before that when the
 * disk's free room falls below what it keeps for the host's other files (an eighth of the
 * room free at the first file, at most 4 MiB: "disk full: the disk of ... has 1048576 bytes
 * left ..."). The file it was writing then ends on its last whole scan and is closed; no
 * further file is opened in that acquisition, and the acquisition ends by itself
 * (GetTCPReceivedCnt returns 0). Returns 0 when the writer has not stopped,
 * ORVANE_ERROR_DISK_FULL or ORVANE_ERROR_FILE (another refusal) when it did, with the reason
 * copied into text (at most size - 1 characters and a NUL; text may be NULL), or -1 when no
 * data connection has dataSkt. GetWriterHealth also records the reason as the calling
 * thread's last failure (GetOrvaneLastError) once the writer has stopped. The figures are
 * those of the current or the last acquisition. May be called from any thread at any time.
 * Fails: ORVANE_ERROR_NO_CONNECTION. */
ORVANE_EXPORT int32_t GetWriterError(int32_t dataSkt, char* text, int32_t size);

/* Why a sample file began, as GetSampleFileStart gives it. */
enum {
    ORVANE_FILE_FIRST = 0,   /* the acquisition's first file */
    ORVANE_FILE_AGE = 1,     /* the file before it reached its age (StartLogger's fileMinutes) */
    ORVANE_FILE_SIZE = 2,    /* the file before it would have passed SetFileSizeLimit's size */
    ORVANE_FILE_COMMAND = 3, /* the host asked for a new file with SplitSampleFile */
    ORVANE_FILE_REFUSED = 4  /* the file before it refused data (a full disk) */
};

/* Extension: a size limit for the sample files of the acquisition that the last StartLogger
 * on dataSkt started, in KiB (1024 bytes); 0 (the default) for none. Besides its age, a file
 * is then replaced at the first receive that would take it past the limit, at the scan
 * boundary within that receive as at a change by age: every file begins on a whole scan, and
 * no file passes the limit by more than one receive (29200 bytes). Call it after StartLogger
 * and before the scan starts for the first file to be held to it; a later call holds from
 * the next receive on. Returns 1, or -1 (and changes nothing) when no data connection has
 * dataSkt or no acquisition was started on it.
 * Fails: ORVANE_ERROR_NO_CONNECTION, ORVANE_ERROR_ARGUMENT (no acquisition started). */
ORVANE_EXPORT int32_t SetFileSizeLimit(int32_t dataSkt, uint32_t kibibytes);

/* Extension: asks for a new sample file for the acquisition running on dataSkt: the file
 * changes at the next receive that holds a scan boundary, as at a change by age, so the new
 * file begins on a whole scan (in packet mode with the next packet). Asked before the first
 * sample arrives, it is the first file. Returns 1, or -1 when no data connection has dataSkt
 * or its acquisition has ended or never started (nothing is asked then). May be called from
 * any thread.
 * Fails: ORVANE_ERROR_NO_CONNECTION, ORVANE_ERROR_ARGUMENT (no acquisition running). */
ORVANE_EXPORT int32_t SplitSampleFile(int32_t dataSkt);

/* Extension: why each sample file of the acquisition last started on dataSkt began, in the
 * order the files began. Returns the number of files begun so far (0 before the first
 * sample, or when no acquisition was started), or -1 when no data connection has dataSkt.
 * When index is below that number, stores the reason (ORVANE_FILE_*) in *reason and copies
 * the file's name (without its folder; empty when the file could not be opened) into name:
 * at most size - 1 characters and a NUL. reason and name may be NULL. The record (a reason
 * and a name for each file) lasts until the next StartLogger on dataSkt. May be called from
 * any thread, also while the acquisition runs.
 * Fails: ORVANE_ERROR_NO_CONNECTION. */
ORVANE_EXPORT int32_t GetSampleFileStart(int32_t dataSkt, uint32_t index, int32_t* reason,
                                         char* name, int32_t size);

/* ---- Extension: live samples ------------------------------------------------------
 * SAMPLE RING. Every acquisition keeps its newest samples in a ring in memory, so that a
 * program can have them as they arrive, with no disk in between and whatever the files
 * do. The acquisition thread copies each receive into the ring and never waits for a
 * reader: a reader that falls behind by more than the ring loses the oldest samples, and
 * is told exactly how many. Samples are numbered from 0 at StartLogger, in the order the
 * module sent them (sample k is channel k % chCnt), the same numbering as the files'; in
 * packet mode (trigMode 8) the ring holds the packets' bytes as 16-bit words, numbered
 * the same way. What the ring holds stays readable after the acquisition has ended, until
 * the next StartLogger on the connection begins a new ring, or the connection is removed.
 * By default the ring holds 4 seconds of the acquisition's data (sampleRate * chCnt * 4
 * samples), at least 65536 and at most 67108864 samples (2 bytes each). */

/* What one ReadSampleTap call gave. */
/* NOLINTNEXTLINE(modernize-use-using): a C header, where a typedef is how a struct is named */
typedef struct OrvaneTapRead {
    uint64_t firstIndex;      /* index of the first sample copied (when count is 0: where
                                 the next read would begin) */
    uint64_t skipped;         /* samples from fromIndex on that the ring no longer held:
                                 firstIndex - fromIndex when the reader fell behind, else 0 */
    uint64_t newestIndex;     /* one past the newest sample in the ring: the number of
                                 samples the acquisition has received */
    int64_t newestHostTimeNs; /* when the receive that brought the newest sample arrived,
                                 host clock, nanoseconds since 1970-01-01 UTC; 0 before one */
    uint32_t count;           /* samples copied, the same as the result */
    uint32_t channels;        /* chCnt of the acquisition */
    int32_t sampleRate;       /* sampleRate of the acquisition, scans a second */
    uint32_t acquisition;     /* the ring's acquisition, a number new with every
                                 StartLogger in the process; 0 when there is no ring */
    uint32_t capacity;        /* samples the ring holds */
    int32_t running;          /* 1 while the acquisition may still add samples, else 0 */
} OrvaneTapRead;

/* Extension: the sample ring size for the acquisitions that StartLogger starts on
 * dataSkt from now on: samples (1 to 67108864), 0 for the default size (see SAMPLE RING),
 * or -1 for no ring (ReadSampleTap then finds none and the acquisition copies nothing).
 * An acquisition that runs keeps its ring. Returns true when set; false (nothing changes)
 * for a value outside -1 to 67108864 or an unknown dataSkt. May be called from any
 * thread.
 * Fails: ORVANE_ERROR_NO_CONNECTION, ORVANE_ERROR_ARGUMENT. */
ORVANE_EXPORT bool SetSampleTapSize(int32_t dataSkt, int32_t samples);

/* Extension: the samples of the acquisition on dataSkt from sample index fromIndex on.
 * Copies up to maxSamples samples into samples, from fromIndex, or from the oldest sample
 * the ring still holds when that is later (read->skipped then says how many were lost),
 * and describes the read in *read. When nothing from fromIndex on is there yet, waits up
 * to waitMs milliseconds (0 to 60000; 0 does not wait) for it, or for the acquisition to
 * end. Returns the number of samples copied, 0 when there are none (also before the
 * first acquisition and with the ring off: read->acquisition is then 0), -1 on failure.
 * A reader follows the acquisition by passing read->firstIndex + read->count as the next
 * fromIndex; when read->acquisition changes, a new acquisition began and its samples
 * begin again at index 0. Never holds up the acquisition, nor a removal of the
 * connection; any number of threads may read at once. maxSamples may be 0 (samples may
 * then be NULL) to learn only the newest index and time.
 * Fails: ORVANE_ERROR_NO_CONNECTION, ORVANE_ERROR_ARGUMENT (read NULL, samples NULL with
 * maxSamples above 0, waitMs outside 0 to 60000). */
ORVANE_EXPORT int32_t ReadSampleTap(int32_t dataSkt, uint64_t fromIndex, int16_t* samples,
                                    uint32_t maxSamples, int32_t waitMs, OrvaneTapRead* read);

/* Extension: the identity that the module gave when AddCmdClient opened the command
 * connection cmdSkt: its identifier into *moduleId and its name into name (at most size - 1
 * characters and a terminating NUL; a name holds at most 25). Returns 1 when the module
 * gave its identity, 0 when it did not (the identity query failed or found neither:
 * *moduleId 0, name empty), -1 when no command connection has cmdSkt (nothing stored).
 * Unlike reading the entry of cmdList in place, it may be called from any thread while
 * other threads add and remove connections. Any pointer may be NULL, and name with size 0
 * or less is not written.
 * Fails: ORVANE_ERROR_NO_CONNECTION. */
ORVANE_EXPORT int32_t GetModuleIdentity(int32_t cmdSkt, uint16_t* moduleId, char* name,
                                        int32_t size);

#ifdef __cplusplus
}
#endif

#endif
